object Features: TPoolTemplate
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
      Caption = 'Features'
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
      Caption = 'Select the features you want to install.'
    end
  end
  object TopLine: TBevel
    Left = 0
    Top = 58
    Width = 500
    Height = 2
    Shape = bsTopLine
  end
  object FeatureTree: TTreeView
    Left = 20
    Top = 72
    Width = 250
    Height = 224
    TabOrder = 0
    Tag = 1
  end
  object DescriptionBox: TGroupBox
    Left = 284
    Top = 66
    Width = 196
    Height = 230
    Caption = 'Description'
    TabOrder = 1
    object Description: TStaticText
      Left = 10
      Top = 20
      Width = 176
      Height = 120
      AutoSize = False
      Tag = 2
    end
    object SizeLabel: TLabel
      Left = 10
      Top = 150
      Width = 80
      Height = 13
      Caption = 'Feature size:'
    end
    object FeatureSize: TStaticText
      Left = 10
      Top = 166
      Width = 176
      Height = 17
      Tag = 3
    end
    object RequiredLabel: TLabel
      Left = 10
      Top = 186
      Width = 176
      Height = 13
      Caption = 'Space required:'
    end
    object Required: TStaticText
      Left = 10
      Top = 202
      Width = 176
      Height = 17
      Tag = 4
    end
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
