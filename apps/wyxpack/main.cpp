// wyxpack: builds a setup from a readable script source: the script overlay written behind a copy
// of the engine's image, the bare overlay, or a light-mode setup (the overlay alone as the setup
// file, with the rest of the setup beside it, for an engine that joins its own image to it).
// The source's grammar is in source_reader.h, what is written beside OUT in setup_writer.h.
#include <locale.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/wyxpack/script_check.h"
#include "apps/wyxpack/setup_writer.h"
#include "apps/wyxpack/source_reader.h"
#include "engine/script/setup_script.h"

#ifndef WYXPACK_DEFAULT_ENGINE
// Left empty when the build names no engine; the test after the defaults are filled in then asks
// for --engine, so an empty default never reaches WriteSetup.
#define WYXPACK_DEFAULT_ENGINE ""
#endif
#ifndef WYX_ARCHIVE_LIB
// Like the engine default, this is empty unless the build supplies a path; a full setup with
// neither this nor --wyx-lib is refused with "no archive library".
#define WYX_ARCHIVE_LIB ""
#endif

namespace ws = wyx::script;

namespace {

// The raw string is closed and reopened around each macro so that the adjacent literals join at
// compile time and the help shows this build's default paths; an empty macro leaves a blank
// indented line.
const char* kHelp = R"(usage: wyxpack SOURCE -o OUT [--engine ENGINE] [--wyx-lib FILE] [--strict]   a setup
       wyxpack SOURCE -o OUT --overlay-only [--strict]      the bare script overlay
       wyxpack SOURCE -o OUT --light [--engine ENGINE] [--strict]   a light-mode setup
       wyxpack SOURCE --check [--strict]                    validates the script, writes nothing
       wyxpack --help

ENGINE is by default this build's engine without debug information:
  )" WYXPACK_DEFAULT_ENGINE R"(
FILE (the archive library every setup needs beside it as wyx.lib) is by default this
build's:
  )" WYX_ARCHIVE_LIB R"(

The script is checked as the engine checks it before a run (blocks, labels, the variables
each line reads, the parameters a command cannot do without), after the translations and the
compiler variables are applied: an invalid script is refused as FILE:LINE: MESSAGE, since the
engine would end such a setup with exit code 314 and show nothing. A command name the engine
does not know, and parameters beyond a command's count, are warnings (the engine ignores
them); --strict makes them errors.

Every path in the source (the support folder, the package, Install Files sources, the web
blocks' folders, included files) is relative to the folder of the file that names it, whatever
the working folder and however SOURCE is written.

For a setup, the rest of it is placed beside OUT (<base> is OUT's name without its
extension): the folder of "support-folder" packed as <base>.res (7z), the file of "package"
copied as <base>.msi with the revision code as its package code and its files laid out loose
under data\ beside OUT with the product marker data\<ProductCode> (or copied as <base>.msp
when its name ends in ".msp"), and the archive library copied as wyx.lib; the engine's
modules beside ENGINE, each loaded only when a run needs it, are copied under their names:
wyxqt.so (windows), wyxmsi.so (the installer) with its executor wyxmsiexec, wyxnet.so (web
downloads) and the plug-in host wyxplug. Each is replaced atomically. OUT's folder is created
when missing. No output may be one of the inputs or lie inside the support folder. The
package is read first in the installer's executor process (wyxmsiexec beside ENGINE), as the
engine reads it: a package that crashes the database library is refused, nothing written.

A light-mode setup (--light) is the same setup without an engine of its own: OUT holds the
script overlay alone, for "Run Light Mode Setup" of a running engine, which puts its own image
in front of it and wyx.lib beside it for the run. The resource archive, the package and the
engine's modules beside ENGINE go beside OUT as for a setup; --wyx-lib is refused.

SOURCE FORMAT (UTF-8 text, one statement a line; see examples/sample/SCRIPT-FORMAT.md)

  # comment                       a line whose first non-blank character is "#"
  A value is "quoted" (a double quote inside is written twice, a backslash is a backslash)
  or a bare word without blanks or quotes.

Header directives, before the line "script":
  product-code "{GUID}"           ProductCode (required)
  revision-code "{GUID}"          RevisionCode (required)
  title "TEXT"                    ProductTitle
  company "TEXT"                  CompanyName
  support-contact "TEXT"          SupportContact
  support-url "TEXT"              SupportUrl
  update-url "TEXT"               UpdateUrl
  comments "TEXT"                 ProductComments
  version "TEXT"                  ProductVersion
  run-mode N                      RunMode (default 1; 2 web/cache media, 3 patch setup)
  code-page N                     CodePage (default 1252); the overlay's texts are written in it
  show-language-dialog TRUE|FALSE ShowLanguageDialog (default FALSE)
  default-language "NAME"         DefaultLanguage
  compiler-variable NAME "VALUE"  a pair of CompilerVariables, used as "#NAME#" (repeatable)
  plugin-command "COMMAND"        PluginCommands (repeatable)
  media-password "BLOCK" "PASSWORD"   MediaPasswords; stored scrambled (repeatable)
  component-size "COMPONENT" BYTES    ComponentSizes (repeatable)
  offline-file "BLOCK" "PATH IN BLOCK" "TARGET FOLDER"   OfflineFiles (repeatable)
  support-folder "DIR"            packed as the resource archive <base>.res (relative to SOURCE),
                                  with an empty X.dfm.wyxf beside each X.dfm that has no rule file
  web-block "NAME" "DIR"          a web media block: DIR packed as NAME.7zip beside OUT, its
                                  files below NAME\ (encrypted with the block's media-password,
                                  else the one of "offline"); makes RunMode 2 (repeatable)
  web-mirror "NAME" "URL"         a download address of the block (repeatable, tried in order;
                                  an address ending in "/" is the folder that holds NAME.7zip)
  package "FILE"                  copied as the package <base>.msi or patch <base>.msp (likewise)

Script, after the line "script":
  [OPTIONS] Command Name "parameter 1" "parameter 2" ...
      "parameter 3" ...           a line that starts with blanks and a quote continues the line
  include "FILE"                  the script lines of FILE (relative to the including file)
  Options, separated by commas:
    disabled                      the line is disabled (flag "C")
    media "FOLDER"                LineMedia, for example "OFFLINE\" or a web block's "NAME\"
    id "{GUID}"                   the line's GUID instead of the generated one
    header "XXXXXXXX"             header id of a tracked line instead of the generated one
    source "PATH" N               SourceReferences instead of this file and line (N from 0)
  Indent freely: a line that starts with blanks and a command name is a new line.

Translations (written into the resource archive beside the support folder's files):
  language "NAME"                 a setup language, e.g. "German" (repeatable)
  dialog-text "LANGUAGE" "DIALOG" "COMPONENT" "TEXT"   a dialog control's text ("Welcome.dfm";
                                  COMPONENT = the dialog's name translates its caption)
  message "LANGUAGE" LINE "TEXT"  an engine message by its line of the language block (1-115)
  Below a script line, indented:
    translate "LANGUAGE" "TEXT" ...   the line's translatable parameters, in order
    original "TEXT" ...               the texts those translate, when the line changed since

What wyxpack generates:
  line GUIDs      UUID (SHA-1 name based) from the product code, the command, its parameters and
                  the count of identical lines before it: the same source gives the same GUIDs.
  CommandHeaders  for every installer-tracked line (Write Registry, Create File Type, Advertised
                  File Type, Create Folder, Create Shortcut, Advertised Shortcut, Copy/Move Local
                  Files, Delete Files, Edit INI File, Set Environment, Install Assembly, Control
                  Service, Create ODBC DSN, Install ODBC Driver, Install Service, Install Files):
                  8 hexadecimal digits from the line's GUID, unique in the script.
  package rows    for every tracked line (Install Files only with source files): a component
                  Tracked<header> (Control Service: one per control; Advertised File Type: the
                  program's own) conditioned on
                  A<header>="TRUE" that reads the line's values as [P<header>_n]; see
                  SCRIPT-FORMAT.md for each command's parameters and rows.
  Web Media Block lines  before a line whose media is a web block, unless the line before it
                  takes its files from the same block: the block's name, its mirror list and
                  the packed size in bytes of its archive.
  SourceReferences  the source file ("\" separators, an absolute path as Z:\...), "*", and the
                  zero-based line number.
  A parameter that is exactly "$" is written as "$DOLLAR$" (the engine reads it back as "$");
  a parameter written "$DOLLAR$" or "$WILD_DOLLAR$" also comes back as "$".
)";

}  // namespace

// Parses the arguments, checks how they combine, then reads the source, checks its script and
// writes the setup. The exit status is 0 for help, a clean check or a written setup, 2 for a
// command-line error, and 1 for an invalid script or any thrown failure.
int main(int argc, char** argv) {
  // File names are UTF-8; libarchive converts them to an archive's character set from the
  // locale's, which in the "C" locale holds ASCII only.
  if (!::setlocale(LC_CTYPE, "C.utf8")) ::setlocale(LC_CTYPE, "C.UTF-8");
  // The program's own name is left out, so the loop sees only options and SOURCE.
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string source, out, engine, wyxLib;
  bool overlayOnly = false, light = false, strict = false, check = false;
  // Every command-line error goes through here: the reason and the short synopsis go to stderr
  // with status 2, which each caller returns at once, so nothing after the first error is tested.
  auto usage = [](const std::string& why) {
    std::fprintf(stderr, "wyxpack: %s\nusage: wyxpack SOURCE (-o OUT ([--engine ENGINE] [--wyx-lib FILE] | --overlay-only | --light [--engine ENGINE]) | --check) [--strict]; wyxpack --help\n", why.c_str());
    return 2;
  };
  // Options and SOURCE may come in any order; an option given twice keeps its last value, and
  // repeating a flag changes nothing.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "-o" || a == "--engine" || a == "--wyx-lib") {
      // The value is the next argument whatever it looks like, so "-o --strict" makes "--strict"
      // the output; the index skips it so it is not read again as an option. Given last, as in
      // "wyxpack s.txt -o", it is refused as "-o needs a value".
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      (a == "-o" ? out : a == "--engine" ? engine : wyxLib) = args[++i];
    } else if (a == "--overlay-only") {
      overlayOnly = true;
    } else if (a == "--light") {
      light = true;
    } else if (a == "--strict") {
      strict = true;
    } else if (a == "--check") {
      check = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage("unknown option " + a);
    } else if (source.empty()) {
      source = a;
    } else {
      return usage("more than one SOURCE");
    }
  }
  // From here each rule is tested in order and only the first broken one is reported; --check is
  // tested before the defaults are filled in, so a build default never counts as an engine given
  // to a --check run.
  if (source.empty()) return usage("no SOURCE");
  if (check && (!out.empty() || !engine.empty() || !wyxLib.empty() || overlayOnly || light))
    return usage("--check writes nothing: it takes SOURCE and --strict only");
  if (out.empty() && !check) return usage("no output (-o OUT)");
  // The bare overlay is written without an engine image, so an explicit engine contradicts it.
  if (overlayOnly && !engine.empty()) return usage("give either --engine ENGINE or --overlay-only");
  // The build's default engine serves setups and light-mode setups alike, since both take the
  // modules beside ENGINE; the same test is repeated next because the default itself may be empty.
  if (!overlayOnly && !check && engine.empty()) engine = WYXPACK_DEFAULT_ENGINE;
  if (!overlayOnly && !check && engine.empty()) return usage("no engine (--engine ENGINE)");
  if (overlayOnly && !wyxLib.empty()) return usage("--wyx-lib goes with --engine");
  // A light-mode setup still writes the resource archive, the package and the modules beside OUT,
  // which --overlay-only leaves out, so the two exclude each other.
  if (light && overlayOnly) return usage("give either --light or --overlay-only");
  if (light && !wyxLib.empty()) return usage("--wyx-lib has no place in a light-mode setup: the engine that runs it brings its own");
  // A setup without its archive library would end at its first start (exit 15).
  if (!overlayOnly && !light && !check && wyxLib.empty()) wyxLib = WYX_ARCHIVE_LIB;
  // Only a full setup takes the archive library; the overlay and the light-mode setup leave wyxLib
  // empty.
  if (!overlayOnly && !light && !check && wyxLib.empty()) return usage("no archive library (--wyx-lib FILE)");
  try {
    // Reading throws for a source that cannot be read or parsed; the catch below reports it with
    // status 1 before anything is written.
    wyxpack::Source src = wyxpack::ReadSource(source);
    // The engine would end an invalid script's setup with exit code 314 and no word: it is
    // refused here, before anything is written.
    bool failed = false;
    // Every finding is printed before the outcome is decided, so one run shows all errors and
    // warnings together; warnings alone let the run go on, unless --strict made them errors.
    for (const auto& finding : wyxpack::CheckScript(src, strict)) {
      std::fprintf(stderr, "wyxpack: %s%s\n", finding.error ? "" : "warning: ", finding.text.c_str());
      failed = failed || finding.error;
    }
    if (failed) return 1;
    // --check stops here, so a script with only warnings still passes with status 0.
    if (check) return 0;
    // The options are passed in field order: source path, output, engine, archive library, then
    // the two mode flags.
    wyxpack::WriteSetup(src, {source, out, engine, wyxLib, overlayOnly, light});
    return 0;
  } catch (const ws::DamagedScriptError& e) {
    // A damaged-script error is reported with the engine's path in front of its message.
    std::fprintf(stderr, "wyxpack: %s: %s\n", engine.c_str(), e.what());
  } catch (const std::exception& e) {  // main: any failure is its message and status 1
    std::fprintf(stderr, "wyxpack: %s\n", e.what());
  }
  // Reached only from a catch, so every thrown failure ends with status 1.
  return 1;
}
