// Designer files: both forms give the same tree and model; every value kind; damaged files.
#include <gtest/gtest.h>

#include "platform/ui/dfm.h"
#include "test_support.h"

namespace wyx::ui {
namespace {

using testing::DataFile;
using testing::DialogForm;
using testing::ReadFile;

// A line per component: class, name, parent, then every property's text form.
std::string Dump(Form& f) {
  // The form itself is dumped first with parent "-". A property with no text form shows as "?", so
  // the dump never stops on it.
  std::string out;
  auto one = [&](Component& c) {
    out += c.ClassName() + " " + c.Name() + " parent=" + (c.Parent() ? c.Parent()->Name() : "-");
    for (const auto& n : c.PropertyNames()) out += " " + n + "=" + c.GetProperty(n).value_or("?");
    // Only these four binary properties are listed, and only by their size in bytes. Other blobs
    // do not appear, and equal sizes with different bytes would still compare equal here.
    for (const char* b : {"Picture.Data", "Glyph.Data", "Items.Data", "Extra.Data"})
      if (c.Binary(b)) out += std::string(" ") + b + "#" + std::to_string(c.Binary(b)->size());
    out += "\n";
  };
  one(f);
  for (Component* c : f.Components()) one(*c);
  return out;
}

TEST(DesignerFile, TextAndBinaryFormsLoadToTheSameModel) {
  DfmObject text = ReadDfmFile(DataFile("every_class.dfm"));
  DfmObject binary = ReadDfmFile(DataFile("every_class.bin"));
  // The parse trees are compared before loading, so a difference between the text and binary
  // readers shows up here and is not left to the loader.
  EXPECT_TRUE(text == binary);
  DialogForm a, b;
  LoadDfm(*a.form, text, "every_class.dfm");
  LoadDfm(*b.form, binary, "every_class.bin");
  EXPECT_EQ(Dump(*a.form), Dump(*b.form));
  // Our own writer's binary form reads back to the same tree.
  EXPECT_TRUE(ParseDfmBinary(WriteDfmBinary(text), "x") == text);
}

TEST(DesignerFile, EveryValueKindReachesTheModel) {
  DialogForm d;
  LoadDfmFile(*d.form, DataFile("every_class.dfm"));
  Form& f = *d.form;
  EXPECT_EQ(f.Name(), "Welcome");
  EXPECT_EQ(f.GetProperty("BorderStyle"), "bsDialog");
  EXPECT_EQ(f.GetProperty("Font.Name"), "Tahoma");
  EXPECT_EQ(f.GetProperty("Font.Charset"), "DEFAULT_CHARSET") << "kept as text";
  EXPECT_EQ(f.EventHandlerName("OnShow"), "FormShow");
  // Components come out in file order, so Label1 is the first.
  EXPECT_EQ(f.Components().size(), 43u);
  EXPECT_EQ(f.Components()[0]->Name(), "Label1");
  auto* label = f.FindComponent("Label1");
  EXPECT_EQ(label->GetProperty("Caption"), "Gr\u00fc\u00dfe \u2013 caf\u00e9 & \u201cquotes\u201d it's");
  EXPECT_EQ(label->GetProperty("Font.Style"), "[fsBold]");
  EXPECT_EQ(f.FindComponent("Edit1")->GetProperty("Text"), "C:\\Program Files\\Maker\\");
  // An empty PasswordChar is still a stored value, not a missing property.
  EXPECT_EQ(f.FindComponent("Edit1")->GetProperty("PasswordChar"), "");
  auto& nodes = f.FindComponent("TreeView1")->Nodes();
  ASSERT_EQ(nodes.size(), 1u) << "the tree's streamed nodes";
  EXPECT_EQ(nodes[0].text, "Root");
  EXPECT_EQ(nodes[0].selected_image, 1);
  auto lines = f.FindComponent("Memo1")->Strings("Lines");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2].substr(0, 20), "A very long line tha");
  // The memo's third line is split with + in the file, but it must arrive as one 112-character
  // string.
  EXPECT_EQ(lines[2].size(), 112u) << "the parts joined with + make one line";
  EXPECT_EQ(f.FindComponent("CheckBox1")->GetProperty("Checked"), "False");
  EXPECT_EQ(f.FindComponent("Shape1")->GetProperty("Brush.Color"), "$00C08000");
  EXPECT_EQ(f.FindComponent("Gauge1")->GetProperty("ForeColor"), "clNavy");
  EXPECT_EQ(f.FindComponent("FileListBox1")->GetProperty("FileType"), "[ftReadOnly,ftNormal]");
  EXPECT_EQ(f.FindComponent("UpDown1")->GetProperty("Associate"), "Edit1");
  EXPECT_EQ(f.FindComponent("RadioButton2")->Parent()->Name(), "GroupBox1");
  EXPECT_EQ(f.FindComponent("RichEdit1")->Parent()->Name(), "TabSheet1");
  EXPECT_EQ(f.FindComponent("TabSheet2")->GetProperty("PageControl"), "PageControl1");
  // In these calls the second argument is true for Picture.Data and false for BitBtn1's
  // Glyph.Data. Each call must still recognise the image format.
  auto pic = DecodePictureData(*f.FindComponent("Image1")->Binary("Picture.Data"), true);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->format, "bmp");
  EXPECT_EQ(DecodePictureData(*f.FindComponent("RzFormShape1")->Binary("Picture.Data"), true)->format, "png");
  EXPECT_EQ(DecodePictureData(*f.FindComponent("BitBtn1")->Binary("Glyph.Data"), false)->format, "bmp");
  auto* glass2 = f.FindComponent("VistaGlass2");
  // A property the class does not know is kept as its text form rather than refused.
  EXPECT_EQ(glass2->GetProperty("SomeFutureProperty"), "1.5");
  EXPECT_EQ(glass2->GetProperty("Collected"), "(2 items)");
  EXPECT_EQ(glass2->Binary("Extra.Data")->size(), 3u);
}

TEST(DesignerFile, EncodingsAndTextForms) {
  // Windows-1252 without a BOM; UTF-8 with one; #codes (with a surrogate pair) and "+".
  std::string cp1252 = "object F: TForm\r\n  Caption = 'caf\xE9 \x80'\r\nend\r\n";
  // The BOM marks this string as UTF-8. #$20 is a hex character code, and #55357#56832 are two
  // UTF-16 halves that must join into one code point of four UTF-8 bytes.
  std::string utf8 = "\xEF\xBB\xBFobject F: TForm\n  Caption = 'caf\xC3\xA9' + #$20 +\n    #55357#56832'!'\nend\n";
  // With no BOM the high bytes are read as Windows-1252 and come out as UTF-8.
  EXPECT_EQ(ParseDfmText(cp1252, "a").properties[0].value.text, "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(ParseDfmText(utf8, "b").properties[0].value.text, "caf\xC3\xA9 \xF0\x9F\x98\x80!");
  // The bytes 1252 leaves unassigned become the C1 controls of the same number, as on Windows.
  std::string unassigned = "object F: TForm\r\n  Caption = '\x81\x8D\x8F\x90\x9D'\r\nend\r\n";
  // Each unassigned byte b maps to U+00b, which in UTF-8 is C2 followed by b.
  EXPECT_EQ(ParseDfmText(unassigned, "c").properties[0].value.text, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
  auto root = ParseDfmText(
      "inherited F: TForm\n  A = -$10\n  B = $FFFFFFFF\n  C = 1.25E2\n  D = ()\n  E = <\n    item\n      X = 1\n    end>\n"
      "  inline G: TFrame [2]\n  end\nend",
      "c");
  EXPECT_EQ(root.flavour, DfmObject::Flavour::Inherited);
  // The literals are read as follows: -$10 gives -16; $FFFFFFFF gives -1, as its 32 bits read
  // signed; 1.25E2 gives 125.0.
  EXPECT_EQ(root.properties[0].value.integer, -16);
  EXPECT_EQ(root.properties[1].value.integer, -1);
  EXPECT_EQ(root.properties[2].value.real, 125.0);
  EXPECT_EQ(root.properties[3].value.kind, DfmValue::Kind::List);
  EXPECT_EQ(root.properties[4].value.items.size(), 1u);
  // The inline child keeps its bracketed index, 2.
  EXPECT_EQ(root.children[0].flavour, DfmObject::Flavour::Inline);
  EXPECT_EQ(root.children[0].index, 2);
}

TEST(DesignerFile, DamagedFilesNameFileLineAndWhatWasExpected) {
  struct Case { const char* text; const char* message; };
  const Case cases[] = {
      {"object F: TForm\n  Caption = 'x'\n", "d.dfm(3): expected \"end\" of object F"},
      {"object F: TForm\n  Caption = 'x\nend\n", "d.dfm(2): expected \"'\" to end the string"},
      {"object F: TForm\n  Tag 5\nend\n", "d.dfm(2): expected \"=\" after property Tag"},
      {"object F: TForm\n  P = {ABC}\nend\n", "d.dfm(2): expected an even number of hexadecimal digits in binary data"},
      {"object F: TForm\n  P = [a,\nend\n", "d.dfm(4): expected \",\" or \"]\" in a set"},
      {"object F: TForm\nend\nend\n", "d.dfm(3): expected end of file after the last \"end\""},
      {"thing F: TForm\nend\n", "d.dfm(1): expected \"object\", \"inherited\" or \"inline\""},
      {"object F: TForm\n  P = 'a' +\nend\n", "d.dfm(3): expected a string after \"+\""},
      {"object F: TForm\n  P = 99999999999999999999\nend\n", "d.dfm(2): expected an integer of at most 19 digits"},
  };
  for (const auto& c : cases) {
    try {
      ParseDfmText(c.text, "d.dfm");
      ADD_FAILURE() << c.text;
    } catch (const DfmError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(DesignerFile, LoadErrorsNameClassHandlerAndWrongKinds) {
  struct Case { const char* text; const char* message; };
  // Load errors name the line of the offending object or property and say what was wanted, without
  // the word "expected".
  const Case cases[] = {
      {"object F: TForm\n  object X: TWhatever\n  end\nend\n", "l.dfm(2): Class TWhatever not found"},
      {"object F: TForm\n  object B: TButton\n    OnClick = NotPublished\n  end\nend\n",
       "l.dfm(3): a published handler for OnClick: 'NotPublished' not found"},
      {"object F: TForm\n  object B: TButton\n    Tag = 'one'\n  end\nend\n", "l.dfm(3): an integer for Tag"},
      {"object F: TForm\n  object B: TButton\n    Enabled = 'True'\n  end\nend\n", "l.dfm(3): True or False for Enabled"},
      {"object F: TForm\n  object B: TButton\n    Align = alSideways\n  end\nend\n",
       "l.dfm(3): a valid value for Align: Invalid property value"},
      {"object F: TForm\n  object L: TLabel\n    object E: TEdit\n    end\n  end\nend\n",
       "l.dfm(3): a container for control E (L cannot hold controls)"},
      {"object F: TForm\n  object I: TImage\n    Picture.Data = {07544269746D6170FF000000}\n  end\nend\n",
       "l.dfm(3): picture data whose sizes match for Picture.Data"},
      // One top-level node whose record claims more bytes than there are.
      {"object F: TForm\n  object T: TTreeView\n    Items.Data = {01000000FF000000}\n  end\nend\n",
       "l.dfm(3): tree node data whose sizes match for Items.Data"},
      {"object F: TForm\n  object T: TTreeView\n    Items.Data = {0100000000}\n  end\nend\n",
       "l.dfm(3): tree node data whose sizes match for Items.Data"},
  };
  for (const auto& c : cases) {
    DialogForm d;
    try {
      LoadDfm(*d.form, ParseDfmText(c.text, "l.dfm"), "l.dfm");
      ADD_FAILURE() << c.text;
    } catch (const DfmError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Even when the load throws, the form must not be left in its loading state.
    EXPECT_FALSE(d.form->IsLoading());
  }
}

TEST(DesignerFile, DamagedBinaryIsRefusedAtItsOffset) {
  std::string good = ReadFile(DataFile("every_class.bin"));
  // Every prefix must throw: a cut of 3 falls inside "TPF0", a cut of 4 just after it, and a cut
  // of size-1 loses the last byte.
  for (std::size_t cut : {3ul, 4ul, 10ul, good.size() / 2, good.size() - 1}) {
    EXPECT_THROW(ParseDfmBinary(good.substr(0, cut), "b"), DfmError) << cut;
  }
  // A binary length that lies.
  std::string lie = std::string("TPF0\x05TForm\x01" "F" "\x01P\x0A\xFF\xFF\xFF\x7F" "ab", 20);
  try {
    ParseDfmBinary(lie, "b.dfm");
    FAIL();
  } catch (const DfmError& e) {
    EXPECT_EQ(std::string(e.what()), "b.dfm(19): expected binary bytes as many as its length says");
  }
  // Taking 14 bytes ends the data right after the property name P, before any value.
  EXPECT_THROW(ParseDfmBinary(std::string("TPF0\x05TForm\x01" "F\x01P\x63", 14), "b"), DfmError);
}

// Binary files as the form designer saves them: a resource header (FF 0A 00, the form's name in
// upper case, the flags, the data's size) before "TPF0".
TEST(DesignerFile, BinaryFilesWithTheDesignersResourceHeaderLoad) {
  // Each row picks one component in one resource-headered file and the text one of its properties
  // must have.
  struct Case {
    const char* file;
    const char* form;
    const char* component;
    const char* property;
    const char* value;
  };
  const Case cases[] = {
      {"notice_res.dfm", "Notice", "BitBtn1", "Caption", "&OK"},
      {"notice_res.dfm", "Notice", "Notice", "Caption", "Notice \u2013 caf\u00e9"},
      {"proxy_res.dfm", "ProxyInfo", "Label2", "FocusControl", "Server"},
      {"proxy_res.dfm", "ProxyInfo", "Server", "Text", "proxy.example"},
  };
  for (const Case& c : cases) {
    DialogForm d;
    LoadDfmFile(*d.form, DataFile(c.file));
    EXPECT_EQ(d.form->Name(), c.form) << c.file;
    Component* comp = d.form->FindComponent(c.component);
    // FindComponent does not return the form itself, so a name equal to the form's, ignoring case,
    // stands for the form.
    if (!comp && EqualsNoCase(c.component, d.form->Name())) comp = d.form.get();
    ASSERT_TRUE(comp) << c.file << " " << c.component;
    EXPECT_EQ(comp->GetString(c.property), c.value) << c.file << " " << c.component;
  }
}

TEST(DesignerFile, AResourceHeaderWhoseSizeLiesOrAFileOfNeitherFormIsRefusedAsSuch) {
  const std::string good = ReadFile(DataFile("notice_res.dfm"));
  struct Case {
    std::string data;
    std::string message;
  };
  // Dropping the last byte makes the header's 316 exceed the 315 held. Offset 16 is where the form
  // data begins in this file.
  const Case cases[] = {
      // The size says one byte more than the file holds.
      {good.substr(0, good.size() - 1),
       "r.dfm(16): expected the 316 bytes of form data that the resource header gives (the file holds 315)"},
      {good.substr(0, 6), "r.dfm(6): expected the form's name in the resource header, ended by a NUL"},
      // A binary file of no designer: never read as text.
      {std::string("MZ\x90\x00\x03", 5),
       "r.dfm(0): expected a designer file: not the binary form (it begins with neither \"TPF0\" nor a resource "
       "header) and not the text form (byte 3 is a control character)"},
  };
  for (const Case& c : cases) {
    try {
      ParseDfm(c.data, "r.dfm");
      ADD_FAILURE() << c.message;
    } catch (const DfmError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Bytes after the resource's data are not the form's.
  EXPECT_TRUE(ParseDfm(good + "junk", "r.dfm") == ParseDfm(good, "r.dfm"));
}

}  // namespace
}  // namespace wyx::ui
