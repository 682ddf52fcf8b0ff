object Maintenance: TPoolTemplate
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
      Caption = 'Modify, Repair or Remove'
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
      Caption = '$PRODUCTNAME$ $PRODUCTVERSION$ is installed. Choose what Setup should do.'
    end
  end
  object TopLine: TBevel
    Left = 0
    Top = 58
    Width = 500
    Height = 2
    Shape = bsTopLine
  end
  object Modify: TRzRadioButton
    Left = 28
    Top = 80
    Width = 100
    Height = 17
    Caption = '&Modify'
    Font.Style = [fsBold]
    ParentFont = False
    Hint = 'MODIFY'
    TabOrder = 0
  end
  object ModifyText: TLabel
    Left = 48
    Top = 100
    Width = 420
    Height = 30
    AutoSize = False
    Caption = 'Add the features you left out, or remove features you no longer need.'
    Transparent = True
    WordWrap = True
  end
  object Repair: TRzRadioButton
    Left = 28
    Top = 144
    Width = 100
    Height = 17
    Caption = '&Repair'
    Font.Style = [fsBold]
    ParentFont = False
    Hint = 'REPAIR'
    TabOrder = 1
  end
  object RepairText: TLabel
    Left = 48
    Top = 164
    Width = 420
    Height = 30
    AutoSize = False
    Caption = 'Put back missing or damaged files, shortcuts and settings of the installed features.'
    Transparent = True
    WordWrap = True
  end
  object Remove: TRzRadioButton
    Left = 28
    Top = 208
    Width = 100
    Height = 17
    Caption = 'Re&move'
    Font.Style = [fsBold]
    ParentFont = False
    Hint = 'REMOVE'
    TabOrder = 2
  end
  object RemoveText: TLabel
    Left = 48
    Top = 228
    Width = 420
    Height = 30
    AutoSize = False
    Caption = 'Remove $PRODUCTNAME$ and everything it installed from your computer.'
    Transparent = True
    WordWrap = True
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
