#!/usr/bin/env python3
# Writes gallery.dfm: a dialog with one control of each visible class, laid out as a setup
# dialog would be, for the Qt backend's screenshot and sync tests. Pictures are drawn here.
import struct, zlib

def bmp24(w, h, pixel):
    rows = []
    for y in range(h - 1, -1, -1):
        row = b''.join(bytes(pixel(x, y)[::-1]) for x in range(w))
        rows.append(row + b'\0' * ((4 - len(row) % 4) % 4))
    data = b''.join(rows)
    return (b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54) +
            struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0) + data)

def png(w, h, pixel):
    raw = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

def disk(x, y):  # a setup disk: blue box with a white label and a metal shutter
    if x < 3 or y < 3 or x > 44 or y > 44: return (255, 255, 255)
    if 12 <= x <= 35 and 3 <= y <= 16: return (200, 200, 210) if not 26 <= x <= 31 else (60, 60, 80)
    if 9 <= x <= 38 and 24 <= y <= 42: return (250, 250, 245) if (y - 24) % 4 else (160, 170, 200)
    return (40 + x, 80 + x, 160 + x * 2)

def banner(x, y):  # a left-to-right gradient band
    return (int(255 - x * 0.6), int(255 - x * 0.3), 255)

def glyph(x, y):  # a green arrow on magenta (the glyph's transparent colour)
    if abs(y - 7) <= (x - 8) and x <= 13: return (0, 140, 0)
    if 2 <= x <= 8 and 5 <= y <= 9: return (0, 140, 0)
    return (255, 0, 255)

def hexblock(b, indent):
    h = b.hex().upper()
    lines = [h[i:i + 64] for i in range(0, len(h), 64)]
    return '{\n' + '\n'.join(indent + '  ' + l for l in lines) + '}'

DISK = bmp24(48, 48, disk)
PICTURE = bytes([7]) + b'TBitmap' + struct.pack('<I', len(DISK)) + DISK
BANNER = png(184, 56, banner)
BANNERPIC = bytes([9]) + b'TPngImage' + BANNER
GLYPHBMP = bmp24(16, 16, glyph)
GLYPH = struct.pack('<I', len(GLYPHBMP)) + GLYPHBMP

def tree_data(nodes):
    # The tree's own stream: the top-level count, then each node's record (image indexes,
    # data, child count, short string) followed by its children.
    out = struct.pack('<i', len(nodes))
    def node(text, kids):
        t = text.encode('cp1252')
        rec = struct.pack('<iiiiIi', 0, 0, -1, -1, 0, len(kids)) + bytes([len(t)]) + t
        return struct.pack('<i', len(rec)) + rec + b''.join(node(*k) for k in kids)
    return out + b''.join(node(*n) for n in nodes)

TREE = tree_data([('Program files', [('Application', []), ('Help files', [])]), ('Shortcuts', [('Desktop', [])])])

out = []
def w(line): out.append(line)

def props(indent, items):
    for k, v in items:
        if isinstance(v, bytes): w(f'{indent}{k} = ' + hexblock(v, indent))
        elif isinstance(v, list): w(f'{indent}{k} = (\n' + '\n'.join(f"{indent}  '{x}'" for x in v) + ')')
        else: w(f'{indent}{k} = {v}')

def obj(cls, name, items, kids=(), depth=1):
    ind = '  ' * depth
    w(f'{ind}object {name}: {cls}')
    props(ind + '  ', items)
    for k in kids: obj(*k, depth=depth + 1)
    w(f'{ind}end')

def at(l, t, wd, h): return [('Left', l), ('Top', t), ('Width', wd), ('Height', h)]
def s(x): return "'" + x.replace("'", "''") + "'"

w('object Gallery: TPoolTemplate')
props('  ', [('Left', 200), ('Top', 110), ('BorderStyle', 'bsDialog'), ('Caption', s('Keyrook Setup')),
             ('ClientHeight', 488), ('ClientWidth', 780), ('Color', 'clBtnFace'), ('Font.Charset', 'DEFAULT_CHARSET'),
             ('Font.Color', 'clWindowText'), ('Font.Height', -11), ('Font.Name', s('Tahoma')), ('Font.Style', '[]'),
             ('OldCreateOrder', 'False'), ('Position', 'poScreenCenter'), ('PixelsPerInch', 96), ('TextHeight', 13),
             ('OnShow', 'FormShow')])
C = []
C.append(('TPanel', 'Panel1', at(0, 0, 780, 56) + [('Align', 'alTop'), ('BevelOuter', 'bvNone'), ('Color', 'clWhite'),
          ('ParentBackground', 'False'), ('TabOrder', 0)], [
    ('TLabel', 'Label1', at(16, 10, 197, 13) + [('Caption', s('Choose how Keyrook is installed')), ('Font.Charset', 'DEFAULT_CHARSET'),
      ('Font.Color', 'clWindowText'), ('Font.Height', -11), ('Font.Name', s('Tahoma')), ('Font.Style', '[fsBold]'),
      ('ParentFont', 'False'), ('OnClick', 'Label1Click')]),
    ('TStaticText', 'StaticText1', at(28, 30, 300, 17) + [('Caption', s('Every control a setup dialog can hold, each as designed.')),
      ('TabOrder', 0)]),
    ('TImage', 'Image1', at(724, 4, 48, 48) + [('Picture.Data', PICTURE), ('OnClick', 'Image1Click')]),
]))
C.append(('TBevel', 'Bevel1', at(0, 56, 780, 2) + [('Align', 'alTop'), ('Shape', 'bsTopLine')]))
C.append(('TGroupBox', 'GroupBox1', at(8, 66, 184, 122) + [('Caption', s(' Destination ')), ('TabOrder', 1)], [
    ('TLabel', 'Label2', at(10, 18, 34, 13) + [('Caption', s('&Folder:')), ('FocusControl', 'Edit1')]),
    ('TEdit', 'Edit1', at(10, 34, 138, 21) + [('Hint', s('TARGETDIR')), ('TabOrder', 0), ('Text', s('C:\\Program Files\\Maker\\')), ('OnChange', 'Edit1Change')]),
    ('TSpeedButton', 'SpeedButton1', at(150, 34, 23, 21) + [('Caption', s('...')), ('Tag', 4), ('OnClick', 'SpeedButton1Click')]),
    ('TLabel', 'Label3', at(10, 64, 27, 13) + [('Caption', s('Date:'))]),
    ('TMaskEdit', 'MaskEdit1', at(56, 60, 80, 21) + [('EditMask', s('!99/99/0000;1;_')), ('MaxLength', 10), ('TabOrder', 1), ('Text', s('16/12/2026')), ('OnChange', 'MaskEdit1Change')]),
    ('TLabel', 'Label4', at(10, 92, 40, 13) + [('Caption', s('Copies:'))]),
    ('TEdit', 'Edit2', at(56, 88, 41, 21) + [('TabOrder', 2), ('Text', s('3'))]),
    ('TUpDown', 'UpDown1', at(97, 88, 16, 21) + [('Associate', 'Edit2'), ('Min', 1), ('Max', 9), ('Position', 3), ('TabOrder', 3)]),
]))
C.append(('TGroupBox', 'GroupBox2', at(8, 194, 184, 104) + [('Caption', s(' Setup type ')), ('TabOrder', 2)], [
    ('TRzRadioButton', 'RzRadioButton1', at(10, 18, 160, 17) + [('Caption', s('&Typical')), ('Checked', 'True'), ('Hint', s('TYPICAL')), ('TabOrder', 0), ('TabStop', 'True'), ('OnClick', 'RadioButton1Click')]),
    ('TRadioButton', 'RadioButton1', at(10, 38, 160, 17) + [('Caption', s('&Custom')), ('Hint', s('CUSTOM')), ('TabOrder', 1), ('OnClick', 'RadioButton1Click')]),
    ('TRzCheckBox', 'RzCheckBox1', at(10, 60, 160, 17) + [('Caption', s('Create a &desktop icon')), ('Hint', s('DESKTOPICON')), ('State', 'cbChecked'), ('TabOrder', 2), ('OnClick', 'CheckBox1Click')]),
    ('TCheckBox', 'CheckBox1', at(10, 80, 160, 17) + [('Caption', s('&Start Keyrook when done')), ('TabOrder', 3), ('OnClick', 'CheckBox1Click')]),
]))
C.append(('TLabel', 'Label5', at(8, 306, 52, 13) + [('Caption', s('&Language:')), ('FocusControl', 'ComboBox1')]))
C.append(('TComboBox', 'ComboBox1', at(8, 322, 184, 21) + [('Style', 'csDropDownList'), ('Hint', s('LANGUAGE')), ('ItemHeight', 13), ('ItemIndex', 0), ('TabOrder', 3),
          ('Text', s('English')), ('Items.Strings', ["English", "Deutsch", "Fran\u00e7ais", "Espa\u00f1ol"]), ('OnChange', 'ComboBox1Change')]))
C.append(('TLabel', 'Label6', at(8, 350, 61, 13) + [('Caption', s('Start menu:'))]))
C.append(('TListBox', 'ListBox1', at(8, 366, 184, 66) + [('Hint', s('STARTMENU')), ('ItemHeight', 13), ('Items.Strings', ["Keyrook", "Keyrook Tools", "Maker\\Keyrook", "Accessories"]),
          ('TabOrder', 4), ('OnClick', 'ListBox1Click')]))
C.append(('TLabel', 'Label7', at(200, 66, 67, 13) + [('Caption', s('Components:'))]))
C.append(('TCheckListBox', 'CheckListBox1', at(200, 82, 184, 62) + [('ItemHeight', 13), ('Items.Strings', ["Program files", "Help files", "Samples", "Spell checker"]),
          ('TabOrder', 5), ('OnClickCheck', 'CheckListBox1ClickCheck')]))
C.append(('TLabel', 'Label8', at(200, 150, 63, 13) + [('Caption', s('Feature tree:'))]))
C.append(('TTreeView', 'TreeView1', at(200, 166, 184, 90) + [('Indent', 19), ('TabOrder', 6), ('OnChange', 'TreeView1Change'), ('Items.Data', TREE)]))
C.append(('TPageControl', 'PageControl1', at(200, 262, 184, 170) + [('ActivePage', 'TabSheet1'), ('TabOrder', 7)], [
    ('TTabSheet', 'TabSheet1', at(4, 24, 176, 142) + [('Caption', s('Readme'))], [
        ('TRichEdit', 'RichEdit1', at(0, 0, 176, 142) + [('Align', 'alClient'), ('ReadOnly', 'True'), ('ScrollBars', 'ssVertical'), ('TabOrder', 0),
          ('Lines.Strings', ["Keyrook 3.2", "", "Keyrook keeps your keys and", "notes in one place. This", "setup installs the program,", "its help files and the", "samples you choose."])]),
    ]),
    ('TTabSheet', 'TabSheet2', at(4, 24, 176, 142) + [('Caption', s('Licence')), ('ImageIndex', 1)], [
        ('TMemo', 'Memo1', at(0, 0, 176, 142) + [('Align', 'alClient'), ('ReadOnly', 'True'), ('ScrollBars', 'ssVertical'), ('TabOrder', 0), ('Tag', 2),
          ('Lines.Strings', ["Please read the licence."])]),
    ]),
]))
C.append(('THTMLViewer', 'HTMLViewer1', at(392, 66, 184, 104) + [('DefFontName', s('Tahoma')), ('DefFontSize', 8), ('BorderStyle', 'htSingle'), ('ScrollBars', 'ssVertical'),
          ('TabOrder', 8), ('DocumentSource', s('<p><b>Welcome</b> to Keyrook.</p><p>Read the <a href="notes.htm">release notes</a> before you go on.</p>'))]))
C.append(('TLabel', 'Label9', at(392, 178, 80, 13) + [('Caption', s('Download speed:'))]))
C.append(('TTrackBar', 'TrackBar1', at(388, 192, 192, 28) + [('Max', 10), ('Position', 6), ('TabOrder', 9), ('OnChange', 'TrackBar1Change')]))
C.append(('TProgressBar', 'ProgressBar1', at(392, 224, 184, 16) + [('Position', 60), ('TabOrder', 10), ('Tag', 1)]))
C.append(('TGauge', 'Gauge1', at(392, 246, 184, 18) + [('ForeColor', 'clNavy'), ('Progress', 40), ('Tag', 1)]))
C.append(('TShape', 'Shape1', at(392, 272, 40, 40) + [('Brush.Color', '12615680'), ('Pen.Color', 'clNavy'), ('Shape', 'stRoundRect'), ('OnMouseUp', 'Shape1MouseUp')]))
C.append(('TAnimate', 'Animate1', at(440, 272, 136, 40) + [('CommonAVI', 'aviCopyFiles'), ('StopFrame', 34)]))
C.append(('TFlashFrame', 'FlashFrame1', at(392, 318, 184, 52) + [('Tag', 1), ('TabOrder', 11)]))
C.append(('TRzFormShape', 'RzFormShape1', at(392, 376, 184, 56) + [('Picture.Data', BANNERPIC), ('Stretch', 'True')]))
C.append(('TDriveComboBox', 'DriveComboBox1', at(584, 66, 188, 19) + [('DirList', 'DirectoryListBox1'), ('TabOrder', 12), ('Drive', s('c'))]))
C.append(('TDirectoryListBox', 'DirectoryListBox1', at(584, 90, 188, 70) + [('Directory', s('C:\\Program Files\\Maker')), ('FileList', 'FileListBox1'), ('ItemHeight', 16), ('TabOrder', 13)]))
C.append(('TFileListBox', 'FileListBox1', at(584, 166, 188, 56) + [('Directory', s('C:\\Program Files\\Maker')), ('ItemHeight', 13), ('Mask', s('*.*')), ('TabOrder', 14)]))
C.append(('TFilterComboBox', 'FilterComboBox1', at(584, 228, 188, 21) + [('FileList', 'FileListBox1'), ('Filter', s('All files (*.*)|*.*|Text files (*.txt)|*.txt')), ('TabOrder', 15)]))
C.append(('TPTShellCombo', 'PTShellCombo1', at(584, 256, 188, 21) + [('Path', s('C:\\Program Files\\Maker')), ('TabOrder', 16)]))
C.append(('TPTShellTree', 'PTShellTree1', at(584, 282, 188, 76) + [('Path', s('C:\\Program Files')), ('TabOrder', 17)]))
C.append(('TPTShellList', 'PTShellList1', at(584, 364, 188, 68) + [('Path', s('C:\\Program Files\\Maker')), ('ViewStyle', 'vsReport'), ('TabOrder', 18)]))
C.append(('TBevel', 'Bevel2', at(8, 440, 764, 2) + [('Shape', 'bsTopLine')]))
C.append(('TRzBmpButton', 'RzBmpButton1', at(8, 452, 75, 25) + [('Caption', s('&Help')), ('Tag', 5), ('TabOrder', 19), ('OnClick', 'RzBmpButton1Click')]))
C.append(('TBitBtn', 'BitBtn1', at(529, 452, 75, 25) + [('Caption', s('&Back')), ('Tag', 2), ('TabOrder', 20), ('Glyph.Data', GLYPH), ('OnClick', 'BitBtn1Click')]))
C.append(('TButton', 'Button1', at(610, 452, 75, 25) + [('Caption', s('&Next >')), ('Default', 'True'), ('ModalResult', 1), ('Tag', 1), ('TabOrder', 21), ('OnClick', 'Button1Click')]))
C.append(('TButton', 'Button2', at(697, 452, 75, 25) + [('Cancel', 'True'), ('Caption', s('Cancel')), ('ModalResult', 2), ('Tag', 3), ('TabOrder', 22), ('OnClick', 'Button1Click')]))
C.append(('TTimer', 'Timer1', [('Interval', 1000), ('OnTimer', 'Timer1Timer'), ('Left', 16), ('Top', 440)]))
C.append(('TVistaGlass', 'VistaGlass1', [('GlassEnabled', 'False'), ('Left', 48), ('Top', 440)]))
for c in C: obj(*c)
w('end')
text = '\r\n'.join(out) + '\r\n'
open('gallery.dfm', 'wb').write(b'\xef\xbb\xbf' + text.encode('utf-8'))
