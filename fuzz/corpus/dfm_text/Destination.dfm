object Destination: TPoolTemplate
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
      Caption = 'Destination Folder'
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
      Caption = 'Choose the folder in which to install $PRODUCTNAME$.'
    end
  end
  object TopLine: TBevel
    Left = 0
    Top = 58
    Width = 500
    Height = 2
    Shape = bsTopLine
  end
  object Where: TLabel
    Left = 20
    Top = 80
    Width = 460
    Height = 32
    AutoSize = False
    Caption = 'Setup will install $PRODUCTNAME$ in the following folder. To install in a different folder, click Browse and select another folder.'
    Transparent = True
    WordWrap = True
  end
  object FolderEdit: TEdit
    Left = 20
    Top = 130
    Width = 370
    Height = 21
    Hint = 'TARGETDIR'
    TabOrder = 0
    Tag = 2
  end
  object Browse: TButton
    Left = 400
    Top = 129
    Width = 80
    Height = 23
    Caption = 'B&rowse...'
    TabOrder = 1
    Tag = 4
  end
  object SpaceLabel: TLabel
    Left = 20
    Top = 180
    Width = 150
    Height = 16
    AutoSize = False
    Caption = 'Space required:'
    Transparent = True
    WordWrap = True
  end
  object SpaceRequired: TStaticText
    Left = 180
    Top = 180
    Width = 200
    Height = 17
    Tag = 4
  end
  object FreeLabel: TLabel
    Left = 20
    Top = 200
    Width = 150
    Height = 16
    AutoSize = False
    Caption = 'Space available:'
    Transparent = True
    WordWrap = True
  end
  object SpaceFree: TStaticText
    Left = 180
    Top = 200
    Width = 200
    Height = 17
    Tag = 5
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
