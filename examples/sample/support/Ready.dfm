object Ready: TPoolTemplate
  Left = 300
  Top = 200
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsDialog
  Caption = '$PRODUCTNAME$ Setup'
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
      Caption = '$READYTITLE$'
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
      Caption = '$READYSUBTITLE$'
    end
  end
  object TopLine: TBevel
    Left = 0
    Top = 58
    Width = 500
    Height = 2
    Shape = bsTopLine
  end
  object ReadyText: TLabel
    Left = 20
    Top = 80
    Width = 460
    Height = 32
    AutoSize = False
    Caption = '$READYTEXT$'
    Transparent = True
    WordWrap = True
  end
  object Summary: TMemo
    Left = 20
    Top = 124
    Width = 460
    Height = 170
    Color = clBtnFace
    Lines.Strings = (
      'Destination folder:'
      '      $TARGETDIR$'
      ''
      'Start menu folder:'
      '      $STARTMENU$')
    TabOrder = 0
  end
  object BottomLine: TBevel
    Left = 0
    Top = 313
    Width = 500
    Height = 2
    Shape = bsTopLine
  end
  object Back: TButton
    Left = 247
    Top = 325
    Width = 75
    Height = 23
    Caption = '< &Back'
    TabOrder = 20
    Tag = 2
    OnClick = Button1Click
  end
  object Next: TButton
    Left = 322
    Top = 325
    Width = 75
    Height = 23
    Caption = '$READYBUTTON$'
    Default = True
    Enabled = True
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
