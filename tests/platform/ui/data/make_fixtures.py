#!/usr/bin/env python3
# Writes every_class.dfm (text form) and every_class.bin (binary form) from one tree, the way
# the class library's writer would, so the two files describe the same form.
import struct

def I(n): return ('int', n)
def F(x): return ('float', x)
def S(s): return ('str', s)
def ID(s): return ('ident', s)
def SET(*a): return ('set', list(a))
def LIST(*a): return ('list', list(a))
def BIN(b): return ('bin', b)
def COLL(*items): return ('coll', list(items))

BMP = (b'BM' + struct.pack('<IHHI', 58, 0, 0, 54) + struct.pack('<IiiHHIIiiII', 40, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0)
       + b'\xff\x00\x00\x00')
PNG = b'\x89PNG\r\n\x1a\n' + b'\x00' * 8
GLYPH = struct.pack('<I', len(BMP)) + BMP
PICTURE = bytes([7]) + b'TBitmap' + struct.pack('<I', len(BMP)) + BMP
PNGPIC = bytes([9]) + b'TPngImage' + PNG

def obj(cls, name, props, children=()):
    return {'cls': cls, 'name': name, 'props': props, 'children': list(children)}

def ctl(cls, name, left, top, extra=(), children=()):
    return obj(cls, name, [('Left', I(left)), ('Top', I(top)), ('Width', I(100)), ('Height', I(21))] + list(extra), children)

tree = obj('TPoolTemplate', 'Welcome', [
    ('Left', I(192)), ('Top', I(107)), ('BorderStyle', ID('bsDialog')),
    ('Caption', S('Welcome to the Setup Wizard')), ('ClientHeight', I(360)), ('ClientWidth', I(500)),
    ('Color', ID('clBtnFace')), ('Font.Charset', ID('DEFAULT_CHARSET')), ('Font.Color', ID('clWindowText')),
    ('Font.Height', I(-11)), ('Font.Name', S('Tahoma')), ('Font.Style', SET()),
    ('OldCreateOrder', ID('False')), ('Position', ID('poScreenCenter')), ('PixelsPerInch', I(96)),
    ('TextHeight', I(13)), ('OnShow', ID('FormShow')),
], [
    ctl('TLabel', 'Label1', 8, 8, [('Caption', S('Gr\u00fc\u00dfe \u2013 caf\u00e9 & \u201cquotes\u201d it\'s')), ('Font.Style', SET('fsBold')),
                                   ('Tag', I(1)), ('OnClick', ID('Label1Click')), ('WordWrap', ID('True'))]),
    ctl('TEdit', 'Edit1', 8, 30, [('Hint', S('TARGETDIR')), ('MaxLength', I(260)), ('TabOrder', I(0)), ('Text', S('C:\\Program Files\\Maker\\')),
                                  ('OnChange', ID('Edit1Change')), ('PasswordChar', S('\x00'))]),
    ctl('TMaskEdit', 'MaskEdit1', 8, 52, [('EditMask', S('!99/99/0000;1;_')), ('TabOrder', I(1)), ('Text', S('  /  /    '))]),
    ctl('TMemo', 'Memo1', 8, 74, [('Lines.Strings', LIST(S('First line'), S(''), S('A very long line that the writer splits into pieces joined with plus signs so that it stays readable in the file'))),
                                  ('ReadOnly', ID('True')), ('ScrollBars', ID('ssVertical')), ('TabOrder', I(2)), ('Tag', I(1))]),
    ctl('TButton', 'Button1', 300, 320, [('Caption', S('&Next >')), ('Default', ID('True')), ('ModalResult', I(1)), ('TabOrder', I(3)),
                                         ('Tag', I(1)), ('OnClick', ID('Button1Click'))]),
    ctl('TRzCheckBox', 'CheckBox1', 8, 100, [('Caption', S('I accept')), ('Hint', S('ACCEPT')), ('State', ID('cbUnchecked')), ('TabOrder', I(4)),
                                              ('OnClick', ID('CheckBox1Click'))]),
    ctl('TRzRadioButton', 'RadioButton1', 8, 122, [('Caption', S('Typical')), ('Checked', ID('True')), ('TabOrder', I(5)), ('TabStop', ID('True'))]),
    ctl('TListBox', 'ListBox1', 120, 8, [('ItemHeight', I(13)), ('Items.Strings', LIST(S('Alpha'), S('Beta'))), ('TabOrder', I(6))]),
    ctl('TComboBox', 'ComboBox1', 120, 30, [('Style', ID('csDropDownList')), ('ItemHeight', I(13)), ('Items.Strings', LIST(S('One'), S('Two'))), ('TabOrder', I(7))]),
    ctl('TGroupBox', 'GroupBox1', 120, 60, [('Caption', S(' Options ')), ('TabOrder', I(8))], [
        ctl('TRzRadioButton', 'RadioButton2', 8, 16, [('Caption', S('Custom')), ('TabOrder', I(0))]),
    ]),
    ctl('TPanel', 'Panel1', 0, 0, [('Align', ID('alTop')), ('BevelOuter', ID('bvNone')), ('Color', ID('clWhite')), ('TabOrder', I(9))], [
        ctl('TImage', 'Image1', 4, 4, [('Picture.Data', BIN(PICTURE)), ('Stretch', ID('True'))]),
    ]),
    ctl('TBitBtn', 'BitBtn1', 220, 320, [('Caption', S('&Back')), ('TabOrder', I(10)), ('Tag', I(2)), ('Glyph.Data', BIN(GLYPH)), ('NumGlyphs', I(2))]),
    ctl('TSpeedButton', 'SpeedButton1', 200, 8, [('Caption', S('...')), ('Flat', ID('True')), ('Tag', I(4))]),
    ctl('TShape', 'Shape1', 200, 30, [('Brush.Color', I(0x00C08000)), ('Shape', ID('stRoundRect'))]),
    ctl('TBevel', 'Bevel1', 0, 310, [('Shape', ID('bsTopLine'))]),
    ctl('TStaticText', 'StaticText1', 200, 60, [('Caption', S('Ready')), ('TabOrder', I(11)), ('Tag', I(1))]),
    ctl('TGauge', 'Gauge1', 200, 80, [('ForeColor', ID('clNavy')), ('Progress', I(40))]),
    ctl('TPageControl', 'PageControl1', 240, 100, [('ActivePage', ID('TabSheet1')), ('TabOrder', I(12))], [
        ctl('TTabSheet', 'TabSheet1', 0, 0, [('Caption', S('General'))], [
            ctl('TRichEdit', 'RichEdit1', 0, 0, [('Lines.Strings', LIST(S('Rich'))), ('TabOrder', I(0))]),
        ]),
        ctl('TTabSheet', 'TabSheet2', 0, 0, [('Caption', S('More')), ('ImageIndex', I(1))]),
    ]),
    ctl('TTrackBar', 'TrackBar1', 8, 150, [('Max', I(20)), ('Position', I(5)), ('TabOrder', I(13))]),
    ctl('TProgressBar', 'ProgressBar1', 8, 180, [('Position', I(30)), ('TabOrder', I(14)), ('Tag', I(1))]),
    ctl('TUpDown', 'UpDown1', 110, 150, [('Associate', ID('Edit1')), ('Max', I(1000)), ('Position', I(70000)), ('TabOrder', I(15))]),
    ctl('TAnimate', 'Animate1', 8, 200, [('CommonAVI', ID('aviCopyFiles')), ('StopFrame', I(34))]),
    ctl('TCheckListBox', 'CheckListBox1', 8, 230, [('Items.Strings', LIST(S('Core'), S('Docs'))), ('TabOrder', I(16)), ('OnClickCheck', ID('CheckListBox1ClickCheck'))]),
    ctl('TTreeView', 'TreeView1', 8, 260, [('Indent', I(19)), ('TabOrder', I(17)), ('Items.Data', BIN(struct.pack('<ii', 1, 29) + struct.pack('<iiiiIi', 0, 1, -1, -1, 0, 0) + bytes([4]) + b'Root'))]),
    ctl('THTMLViewer', 'HTMLViewer1', 300, 8, [('DefFontName', S('Tahoma')), ('DefFontSize', I(9)), ('TabOrder', I(18))]),
    ctl('TFileListBox', 'FileListBox1', 300, 60, [('FileType', SET('ftReadOnly', 'ftNormal')), ('Mask', S('*.txt')), ('TabOrder', I(19))]),
    ctl('TDirectoryListBox', 'DirectoryListBox1', 300, 90, [('FileList', ID('FileListBox1')), ('TabOrder', I(20))]),
    ctl('TDriveComboBox', 'DriveComboBox1', 300, 120, [('DirList', ID('DirectoryListBox1')), ('TabOrder', I(21))]),
    ctl('TFilterComboBox', 'FilterComboBox1', 300, 150, [('FileList', ID('FileListBox1')), ('Filter', S('Text files (*.txt)|*.txt')), ('TabOrder', I(22))]),
    ctl('TPTShellTree', 'PTShellTree1', 400, 8, [('TabOrder', I(23))]),
    ctl('TPTShellList', 'PTShellList1', 400, 60, [('ViewStyle', ID('vsReport')), ('TabOrder', I(24))]),
    ctl('TPTShellCombo', 'PTShellCombo1', 400, 120, [('TabOrder', I(25))]),
    ctl('TFlashFrame', 'FlashFrame1', 400, 150, [('Loop', ID('True')), ('TabOrder', I(26))]),
    ctl('TRzFormShape', 'RzFormShape1', 400, 200, [('Picture.Data', BIN(PNGPIC))]),
    ctl('TRzBmpButton', 'RzBmpButton1', 400, 230, [('Caption', S('Go')), ('TabOrder', I(27)), ('Tag', I(5))]),
    obj('TVistaGlass', 'VistaGlass1', [('GlassTop', I(40)), ('GlassEnabled', ID('False')), ('Left', I(8)), ('Top', I(8))]),
    obj('TTimer', 'Timer1', [('Interval', I(250)), ('OnTimer', ID('Timer1Timer')), ('Left', I(40)), ('Top', I(8))]),
    obj('TVistaGlass', 'VistaGlass2', [('SomeFutureProperty', F(1.5)), ('Collected', COLL([('Width', I(50)), ('Text', S('a'))], [('Width', I(60))])),
                                        ('Extra.Data', BIN(b'\x00\x01\x02'))]),
])

# ---- text form ----
def quote_text(s):
    out, run = '', ''
    for ch in s:
        if 32 <= ord(ch) < 127:
            run += "''" if ch == "'" else ch
        else:
            if run: out += "'" + run + "'"; run = ''
            out += '#%d' % ord(ch)
    if run: out += "'" + run + "'"
    return out or "''"

def text_value(v, ind):
    k, x = v
    if k == 'int': return str(x)
    if k == 'float': return repr(x)
    if k == 'ident': return x
    if k == 'set': return '[' + ', '.join(x) + ']'
    if k == 'str':
        if len(x) > 64:
            parts = [x[i:i + 64] for i in range(0, len(x), 64)]
            return (' +\n' + ind + '  ').join(quote_text(p) for p in parts)
        return quote_text(x)
    if k == 'list':
        return '(\n' + '\n'.join(ind + '  ' + text_value(e, ind + '  ') for e in x) + ')'
    if k == 'bin':
        h = x.hex().upper()
        return '{\n' + '\n'.join(ind + '  ' + h[i:i + 64] for i in range(0, len(h), 64)) + '}'
    if k == 'coll':
        s = '<'
        for item in x:
            s += '\n' + ind + '  item\n'
            for n, iv in item:
                s += ind + '    ' + n + ' = ' + text_value(iv, ind + '    ') + '\n'
            s += ind + '  end'
        return s + '>'

def text_obj(o, ind=''):
    s = ind + 'object ' + o['name'] + ': ' + o['cls'] + '\n'
    for n, v in o['props']:
        s += ind + '  ' + n + ' = ' + text_value(v, ind + '  ') + '\n'
    for c in o['children']:
        s += text_obj(c, ind + '  ')
    return s + ind + 'end\n'

# ---- binary form: the class library's own value types ----
def short(s): b = s.encode('latin-1'); return bytes([len(b)]) + b
def bin_int(n):
    if -128 <= n <= 127: return b'\x02' + struct.pack('<b', n)
    if -32768 <= n <= 32767: return b'\x03' + struct.pack('<h', n)
    return b'\x04' + struct.pack('<i', n)
def extended(x):
    import math
    m, e = math.frexp(x)  # x = m * 2**e, 0.5 <= m < 1
    mant = int(abs(m) * (1 << 64))
    return struct.pack('<QH', mant, (e - 1 + 16383) | (0x8000 if x < 0 else 0))
def bin_value(v):
    k, x = v
    if k == 'int': return bin_int(x)
    if k == 'float': return b'\x05' + extended(x)
    if k == 'ident':
        if x == 'True': return b'\x09'
        if x == 'False': return b'\x08'
        return b'\x07' + short(x)
    if k == 'set': return b'\x0b' + b''.join(short(e) for e in x) + b'\x00'
    if k == 'str':
        if all(ord(c) < 128 for c in x):
            b = x.encode('ascii')
            return (b'\x06' + bytes([len(b)]) + b) if len(b) < 256 else (b'\x0c' + struct.pack('<I', len(b)) + b)
        w = x.encode('utf-16-le')
        return b'\x12' + struct.pack('<I', len(w) // 2) + w
    if k == 'list': return b'\x01' + b''.join(bin_value(e) for e in x) + b'\x00'
    if k == 'bin': return b'\x0a' + struct.pack('<I', len(x)) + x
    if k == 'coll':
        return b'\x0e' + b''.join(b'\x01' + b''.join(short(n) + bin_value(iv) for n, iv in item) + b'\x00' for item in x) + b'\x00'
def bin_obj(o):
    b = short(o['cls']) + short(o['name'])
    b += b''.join(short(n) + bin_value(v) for n, v in o['props']) + b'\x00'
    b += b''.join(bin_obj(c) for c in o['children']) + b'\x00'
    return b

open('every_class.dfm', 'w', encoding='cp1252', newline='\r\n').write(text_obj(tree))
open('every_class.bin', 'wb').write(b'TPF0' + bin_obj(tree))

# ---- binary forms as the form designer saves them: one RCDATA resource ----
# FF 0A 00 (the type), the form's name in upper case and a NUL, the flags 30 10, the size of the
# "TPF0" data that follows (32-bit), then that data.
def resource_form(o):
    data = b'TPF0' + bin_obj(o)
    return b'\xff\x0a\x00' + o['name'].upper().encode('latin-1') + b'\x00' + b'\x30\x10' + struct.pack('<I', len(data)) + data

notice = obj('TPoolTemplate', 'Notice', [
    ('Left', I(200)), ('Top', I(120)), ('BorderStyle', ID('bsDialog')), ('Caption', S('Notice \u2013 caf\u00e9')),
    ('ClientHeight', I(120)), ('ClientWidth', I(300)), ('OnShow', ID('FormShow'))], [
    ctl('TLabel', 'Label1', 8, 8, [('Caption', S('Please read on.'))]),
    ctl('TBitBtn', 'BitBtn1', 200, 80, [('Caption', S('&OK')), ('Default', ID('True')), ('ModalResult', I(1)),
                                        ('TabOrder', I(0))]),
])
proxy = obj('TPoolTemplate', 'ProxyInfo', [
    ('Left', I(0)), ('Top', I(0)), ('BorderStyle', ID('bsNone')), ('Caption', S('Proxy')),
    ('ClientHeight', I(200)), ('ClientWidth', I(320))], [
    ctl('TGroupBox', 'GroupBox1', 8, 8, [('Caption', S(' Proxy ')), ('TabOrder', I(0))], [
        ctl('TLabel', 'Label2', 8, 20, [('Caption', S('Proxy &Server:')), ('FocusControl', ID('Server'))]),
        ctl('TEdit', 'Server', 100, 20, [('TabOrder', I(0)), ('Text', S('proxy.example'))]),
    ]),
])
open('notice_res.dfm', 'wb').write(resource_form(notice))
open('proxy_res.dfm', 'wb').write(resource_form(proxy))
