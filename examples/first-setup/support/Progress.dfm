object Progress: TPoolTemplate
  Left = 300
  Top = 200
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsDialog
  Caption = '$TITLE$ Setup'
  ClientHeight = 360
  ClientWidth = 500
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object Banner: TPanel
    Left = 0
    Top = 0
    Width = 500
    Height = 58
    BevelOuter = bvNone
    Color = clWindow
    ParentBackground = False
    TabOrder = 10
    object Title: TLabel
      Left = 20
      Top = 10
      Width = 400
      Height = 14
      Caption = 'Installing $TITLE$'
      Font.Color = clWindowText
      Font.Height = -12
      Font.Name = 'Tahoma'
      Font.Style = [fsBold]
      ParentFont = False
    end
    object Subtitle: TLabel
      Left = 32
      Top = 30
      Width = 430
      Height = 13
      Caption = 'Please wait while Setup installs $TITLE$.'
    end
  end
  object TopLine: TBevel
    Left = 0
    Top = 58
    Width = 500
    Height = 2
    Shape = bsTopLine
  end
  object Status: TStaticText
    Left = 20
    Top = 90
    Width = 460
    Height = 17
    AutoSize = False
    Caption = 'Preparing...'
    Tag = 1
  end
  object Bar: TProgressBar
    Left = 20
    Top = 114
    Width = 460
    Height = 18
    TabOrder = 0
    Tag = 1
  end
  object BottomLine: TBevel
    Left = 0
    Top = 313
    Width = 500
    Height = 2
    Shape = bsTopLine
  end
  object Next: TButton
    Left = 322
    Top = 325
    Width = 75
    Height = 23
    Caption = '&Next >'
    Default = True
    Enabled = False
    TabOrder = 21
    Tag = 1
    OnClick = Button1Click
  end
  object Cancel: TButton
    Left = 410
    Top = 325
    Width = 75
    Height = 23
    Caption = 'Cancel'
    TabOrder = 22
    Tag = 3
    OnClick = Button1Click
  end
end
