object Welcome: TPoolTemplate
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
  object Side: TPanel
    Left = 0
    Top = 0
    Width = 164
    Height = 313
    BevelOuter = bvNone
    Color = $00A0522D
    ParentBackground = False
    TabOrder = 10
    object SideTitle: TLabel
      Left = 16
      Top = 24
      Width = 130
      Height = 60
      AutoSize = False
      Caption = '$TITLE$'
      Font.Color = clWhite
      Font.Height = -19
      Font.Name = 'Tahoma'
      Font.Style = [fsBold]
      ParentFont = False
      Transparent = True
      WordWrap = True
    end
  end
  object Page: TPanel
    Left = 164
    Top = 0
    Width = 336
    Height = 313
    BevelOuter = bvNone
    Color = clWindow
    ParentBackground = False
    TabOrder = 11
    object Heading: TLabel
      Left = 20
      Top = 24
      Width = 300
      Height = 48
      AutoSize = False
      Caption = 'Welcome to the $TITLE$ Setup Wizard'
      Transparent = True
      WordWrap = True
      Font.Height = -16
      Font.Style = [fsBold]
      ParentFont = False
    end
    object Intro: TLabel
      Left = 20
      Top = 88
      Width = 300
      Height = 60
      AutoSize = False
      Caption = 'This wizard installs $TITLE$ $VERSION$ in $TARGETDIR$.'
      Transparent = True
      WordWrap = True
    end
    object GoOn: TLabel
      Left = 20
      Top = 262
      Width = 300
      Height = 32
      AutoSize = False
      Caption = 'Click Next to continue, or Cancel to leave the wizard.'
      Transparent = True
      WordWrap = True
    end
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
