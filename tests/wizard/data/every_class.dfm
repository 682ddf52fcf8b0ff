object Welcome: TPoolTemplate
  Left = 192
  Top = 107
  BorderStyle = bsDialog
  Caption = 'Welcome to the Setup Wizard'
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
  PixelsPerInch = 96
  TextHeight = 13
  OnShow = FormShow
  object Label1: TLabel
    Left = 8
    Top = 8
    Width = 100
    Height = 21
    Caption = 'Gr'#252#223'e '#8211' caf'#233' & '#8220'quotes'#8221' it''s'
    Font.Style = [fsBold]
    Tag = 1
    OnClick = Label1Click
    WordWrap = True
  end
  object Edit1: TEdit
    Left = 8
    Top = 30
    Width = 100
    Height = 21
    Hint = 'TARGETDIR'
    MaxLength = 260
    TabOrder = 0
    Text = 'C:\Program Files\Maker\'
    OnChange = Edit1Change
    PasswordChar = #0
  end
  object MaskEdit1: TMaskEdit
    Left = 8
    Top = 52
    Width = 100
    Height = 21
    EditMask = '!99/99/0000;1;_'
    TabOrder = 1
    Text = '  /  /    '
  end
  object Memo1: TMemo
    Left = 8
    Top = 74
    Width = 100
    Height = 21
    Lines.Strings = (
      'First line'
      ''
      'A very long line that the writer splits into pieces joined with ' +
        'plus signs so that it stays readable in the file')
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 2
    Tag = 1
  end
  object Button1: TButton
    Left = 300
    Top = 320
    Width = 100
    Height = 21
    Caption = '&Next >'
    Default = True
    ModalResult = 1
    TabOrder = 3
    Tag = 1
    OnClick = Button1Click
  end
  object CheckBox1: TRzCheckBox
    Left = 8
    Top = 100
    Width = 100
    Height = 21
    Caption = 'I accept'
    Hint = 'ACCEPT'
    State = cbUnchecked
    TabOrder = 4
    OnClick = CheckBox1Click
  end
  object RadioButton1: TRzRadioButton
    Left = 8
    Top = 122
    Width = 100
    Height = 21
    Caption = 'Typical'
    Checked = True
    TabOrder = 5
    TabStop = True
  end
  object ListBox1: TListBox
    Left = 120
    Top = 8
    Width = 100
    Height = 21
    ItemHeight = 13
    Items.Strings = (
      'Alpha'
      'Beta')
    TabOrder = 6
  end
  object ComboBox1: TComboBox
    Left = 120
    Top = 30
    Width = 100
    Height = 21
    Style = csDropDownList
    ItemHeight = 13
    Items.Strings = (
      'One'
      'Two')
    TabOrder = 7
  end
  object GroupBox1: TGroupBox
    Left = 120
    Top = 60
    Width = 100
    Height = 21
    Caption = ' Options '
    TabOrder = 8
    object RadioButton2: TRzRadioButton
      Left = 8
      Top = 16
      Width = 100
      Height = 21
      Caption = 'Custom'
      TabOrder = 0
    end
  end
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 100
    Height = 21
    Align = alTop
    BevelOuter = bvNone
    Color = clWhite
    TabOrder = 9
    object Image1: TImage
      Left = 4
      Top = 4
      Width = 100
      Height = 21
      Picture.Data = {
        07544269746D61703A000000424D3A0000000000000036000000280000000100
        0000010000000100180000000000040000000000000000000000000000000000
        0000FF000000}
      Stretch = True
    end
  end
  object BitBtn1: TBitBtn
    Left = 220
    Top = 320
    Width = 100
    Height = 21
    Caption = '&Back'
    TabOrder = 10
    Tag = 2
    Glyph.Data = {
      3A000000424D3A00000000000000360000002800000001000000010000000100
      1800000000000400000000000000000000000000000000000000FF000000}
    NumGlyphs = 2
  end
  object SpeedButton1: TSpeedButton
    Left = 200
    Top = 8
    Width = 100
    Height = 21
    Caption = '...'
    Flat = True
    Tag = 4
  end
  object Shape1: TShape
    Left = 200
    Top = 30
    Width = 100
    Height = 21
    Brush.Color = 12615680
    Shape = stRoundRect
  end
  object Bevel1: TBevel
    Left = 0
    Top = 310
    Width = 100
    Height = 21
    Shape = bsTopLine
  end
  object StaticText1: TStaticText
    Left = 200
    Top = 60
    Width = 100
    Height = 21
    Caption = 'Ready'
    TabOrder = 11
    Tag = 1
  end
  object Gauge1: TGauge
    Left = 200
    Top = 80
    Width = 100
    Height = 21
    ForeColor = clNavy
    Progress = 40
  end
  object PageControl1: TPageControl
    Left = 240
    Top = 100
    Width = 100
    Height = 21
    ActivePage = TabSheet1
    TabOrder = 12
    object TabSheet1: TTabSheet
      Left = 0
      Top = 0
      Width = 100
      Height = 21
      Caption = 'General'
      object RichEdit1: TRichEdit
        Left = 0
        Top = 0
        Width = 100
        Height = 21
        Lines.Strings = (
          'Rich')
        TabOrder = 0
      end
    end
    object TabSheet2: TTabSheet
      Left = 0
      Top = 0
      Width = 100
      Height = 21
      Caption = 'More'
      ImageIndex = 1
    end
  end
  object TrackBar1: TTrackBar
    Left = 8
    Top = 150
    Width = 100
    Height = 21
    Max = 20
    Position = 5
    TabOrder = 13
  end
  object ProgressBar1: TProgressBar
    Left = 8
    Top = 180
    Width = 100
    Height = 21
    Position = 30
    TabOrder = 14
    Tag = 1
  end
  object UpDown1: TUpDown
    Left = 110
    Top = 150
    Width = 100
    Height = 21
    Associate = Edit1
    Max = 1000
    Position = 70000
    TabOrder = 15
  end
  object Animate1: TAnimate
    Left = 8
    Top = 200
    Width = 100
    Height = 21
    CommonAVI = aviCopyFiles
    StopFrame = 34
  end
  object CheckListBox1: TCheckListBox
    Left = 8
    Top = 230
    Width = 100
    Height = 21
    Items.Strings = (
      'Core'
      'Docs')
    TabOrder = 16
    OnClickCheck = CheckListBox1ClickCheck
  end
  object TreeView1: TTreeView
    Left = 8
    Top = 260
    Width = 100
    Height = 21
    Indent = 19
    TabOrder = 17
    Items.Data = {
      010000001D0000000000000001000000FFFFFFFFFFFFFFFF0000000000000000
      04526F6F74}
  end
  object HTMLViewer1: THTMLViewer
    Left = 300
    Top = 8
    Width = 100
    Height = 21
    DefFontName = 'Tahoma'
    DefFontSize = 9
    TabOrder = 18
  end
  object FileListBox1: TFileListBox
    Left = 300
    Top = 60
    Width = 100
    Height = 21
    FileType = [ftReadOnly, ftNormal]
    Mask = '*.txt'
    TabOrder = 19
  end
  object DirectoryListBox1: TDirectoryListBox
    Left = 300
    Top = 90
    Width = 100
    Height = 21
    FileList = FileListBox1
    TabOrder = 20
  end
  object DriveComboBox1: TDriveComboBox
    Left = 300
    Top = 120
    Width = 100
    Height = 21
    DirList = DirectoryListBox1
    TabOrder = 21
  end
  object FilterComboBox1: TFilterComboBox
    Left = 300
    Top = 150
    Width = 100
    Height = 21
    FileList = FileListBox1
    Filter = 'Text files (*.txt)|*.txt'
    TabOrder = 22
  end
  object PTShellTree1: TPTShellTree
    Left = 400
    Top = 8
    Width = 100
    Height = 21
    TabOrder = 23
  end
  object PTShellList1: TPTShellList
    Left = 400
    Top = 60
    Width = 100
    Height = 21
    ViewStyle = vsReport
    TabOrder = 24
  end
  object PTShellCombo1: TPTShellCombo
    Left = 400
    Top = 120
    Width = 100
    Height = 21
    TabOrder = 25
  end
  object FlashFrame1: TFlashFrame
    Left = 400
    Top = 150
    Width = 100
    Height = 21
    Loop = True
    TabOrder = 26
  end
  object RzFormShape1: TRzFormShape
    Left = 400
    Top = 200
    Width = 100
    Height = 21
    Picture.Data = {
      0954506E67496D61676589504E470D0A1A0A0000000000000000}
  end
  object RzBmpButton1: TRzBmpButton
    Left = 400
    Top = 230
    Width = 100
    Height = 21
    Caption = 'Go'
    TabOrder = 27
    Tag = 5
  end
  object VistaGlass1: TVistaGlass
    GlassTop = 40
    GlassEnabled = False
    Left = 8
    Top = 8
  end
  object VistaGlass2: TVistaGlass
    SomeFutureProperty = 1.5
    Collected = <
      item
        Width = 50
        Text = 'a'
      end
      item
        Width = 60
      end>
    Extra.Data = {
      000102}
  end
end
