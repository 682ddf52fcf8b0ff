object ClassLibrary: TPoolTemplate
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Class library'
  ClientHeight = 260
  ClientWidth = 420
  Font.Height = -11
  Font.Name = 'Tahoma'
  PixelsPerInch = 96
  object PageControl1: TPageControl
    Left = 8
    Top = 8
    Width = 200
    Height = 150
    ActivePage = TabSheet2
    object TabSheet1: TTabSheet
      Caption = 'General'
      object Label1: TLabel
        Left = 8
        Top = 8
        Width = 60
        Height = 13
        Caption = 'First sheet'
      end
    end
    object TabSheet2: TTabSheet
      Caption = 'Licence'
      object Label2: TLabel
        Left = 8
        Top = 8
        Width = 80
        Height = 13
        Caption = 'Second sheet'
      end
    end
  end
  object StaticText1: TStaticText
    Left = 220
    Top = 8
    Width = 190
    Height = 60
    AutoSize = False
    BorderStyle = sbsSunken
    Caption = 'A static text that does not size itself wraps its words onto several lines.'
  end
  object Label3: TLabel
    Left = 220
    Top = 80
    Width = 190
    Height = 60
    AutoSize = False
    WordWrap = True
    Caption = 'A word-wrapped label wraps too, within its designed width.'
  end
  object BitBtn1: TBitBtn
    Left = 250
    Top = 220
    Width = 75
    Height = 25
    Kind = bkOK
  end
  object BitBtn2: TBitBtn
    Left = 335
    Top = 220
    Width = 75
    Height = 25
    Kind = bkCancel
  end
end
