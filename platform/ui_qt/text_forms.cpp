// Qt form backend, text forms: accelerator captions, rich text shown as plain text, and the
// class library's edit masks as Qt input masks.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/ui/dfm.h"
#include "platform/win/text.h"

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

// "&Next" shows as "Next" (where this code paints the text, no letter is underlined); "&&" is one
// ampersand.
QString WithoutAccel(const std::string& text) {
  QString out;
  QString t = Q(text);
  for (qsizetype i = 0; i < t.size(); ++i) {
    if (t[i] == '&') {
      if (i + 1 < t.size() && t[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += t[i];
  }
  return out;
}

QString LinesText(const Component& c, std::string_view prop) {
  QStringList lines;
  for (const auto& l : c.Strings(prop)) lines << Q(l);
  return lines.join('\n');
}

namespace {

// The character formats a rich text group carries.
struct RtfFormat {
  bool bold = false, italic = false, underline = false;
  int color = 0;  // index into the colour table; 0 is the automatic colour
  bool operator==(const RtfFormat&) const = default;
};

QString SpanStyle(const RtfFormat& f, const std::vector<QColor>& colors) {
  QString style;
  if (f.bold) style += "font-weight:bold;";
  if (f.italic) style += "font-style:italic;";
  if (f.underline) style += "text-decoration:underline;";
  if (f.color > 0 && static_cast<std::size_t>(f.color) < colors.size() && colors[f.color].isValid())
    style += "color:" + colors[f.color].name() + ";";
  return style;
}

}  // namespace

// Rich text as HTML: bold, italics, underline and colours of the colour table; the header
// groups (fonts, styles, information) and unknown destinations go; \'hh is a Windows-1252
// byte, \uN a character.
QString RtfToHtml(const std::string& rtf) {
  std::vector<QColor> colors;
  int red = -1, green = -1, blue = -1;
  std::vector<RtfFormat> stack;
  RtfFormat format, run_format;
  QString html, run;
  int depth = 0, skip_depth = -1, color_depth = -1;
  auto flush = [&] {
    if (run.isEmpty()) return;
    QString text = run.toHtmlEscaped().replace('\n', "<br>").replace('\t', "&#9;");
    QString style = SpanStyle(run_format, colors);
    html += style.isEmpty() ? text : "<span style=\"" + style + "\">" + text + "</span>";
    run.clear();
  };
  auto put = [&](const QString& text) {
    if (skip_depth >= 0 || color_depth >= 0 || depth == 0) return;
    if (!(format == run_format)) {
      flush();
      run_format = format;
    }
    run += text;
  };
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    char ch = rtf[i];
    if (ch == '{') {
      ++depth;
      stack.push_back(format);
      static const char* const kSkip[] = {"\\fonttbl", "\\stylesheet", "\\info", "\\*"};
      for (const char* k : kSkip)
        if (skip_depth < 0 && rtf.compare(i + 1, std::strlen(k), k) == 0) skip_depth = depth;
      if (rtf.compare(i + 1, 9, "\\colortbl") == 0) color_depth = depth;
    } else if (ch == '}') {
      if (depth == skip_depth) skip_depth = -1;
      if (depth == color_depth) color_depth = -1;
      if (!stack.empty()) {
        format = stack.back();
        stack.pop_back();
      }
      --depth;
    } else if (ch == ';' && color_depth >= 0) {
      colors.push_back(red < 0 ? QColor() : QColor(std::max(red, 0), std::max(green, 0), std::max(blue, 0)));
      red = green = blue = -1;
    } else if (ch == '\\') {
      std::size_t j = i + 1;
      if (j < rtf.size() && (rtf[j] == '\\' || rtf[j] == '{' || rtf[j] == '}')) {
        put(QString(QChar(rtf[j])));
        i = j;
        continue;
      }
      if (j < rtf.size() && rtf[j] == '\'') {
        if (j + 2 < rtf.size()) {
          // \'hh: a Windows-1252 byte; anything that is no hex pair is dropped.
          const int hi = win::HexDigitValue(rtf[j + 1]), lo = win::HexDigitValue(rtf[j + 2]);
          if (hi >= 0 && lo >= 0) put(Q(ui::DesignerTextToUtf8(std::string(1, static_cast<char>(hi * 16 + lo)))));
        }
        i = j + 2;
        continue;
      }
      std::string word;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) word += rtf[j++];
      std::string digits;
      while (j < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[j])) || (rtf[j] == '-' && digits.empty())))
        digits += rtf[j++];
      if (j < rtf.size() && rtf[j] == ' ') ++j;
      bool has_arg = !digits.empty() && digits != "-";
      long arg = has_arg ? std::strtol(digits.c_str(), nullptr, 10) : 1;
      if (word == "par" || word == "line") put("\n");
      else if (word == "tab") put("\t");
      else if (word == "b") format.bold = arg != 0;
      else if (word == "i") format.italic = arg != 0;
      else if (word == "ul") format.underline = arg != 0;
      else if (word == "ulnone") format.underline = false;
      else if (word == "cf") format.color = static_cast<int>(arg);
      else if (word == "plain") format = RtfFormat{};
      else if (word == "red") red = static_cast<int>(arg);
      else if (word == "green") green = static_cast<int>(arg);
      else if (word == "blue") blue = static_cast<int>(arg);
      else if (word == "u" && has_arg) {
        put(QString(QChar(static_cast<char16_t>(arg < 0 ? arg + 65536 : arg))));
        // The substitute for readers without Unicode follows: one character or one escape.
        if (j < rtf.size() && rtf[j] == '\\' && j + 1 < rtf.size() && rtf[j + 1] == '\'') j += 4;
        else if (j < rtf.size() && rtf[j] != '\\' && rtf[j] != '{' && rtf[j] != '}') ++j;
      }
      i = j - 1;
    } else if (ch != '\r' && ch != '\n') {
      // A run of plain text, as the model holds it (UTF-8).
      std::size_t j = rtf.find_first_of("{}\\\r\n", i);
      if (j == std::string::npos) j = rtf.size();
      put(Q(std::string_view(rtf).substr(i, j - i)));
      i = j - 1;
    }
  }
  flush();
  return html;
}

EditMask ParseEditMask(const std::string& mask_text) {
  EditMask m;
  QString t = Q(mask_text);
  QString mask = t;
  // The two trailing fields are split at the last two unescaped semicolons.
  QStringList fields;
  {
    QString cur;
    for (qsizetype i = 0; i < t.size(); ++i) {
      if (t[i] == '\\' && i + 1 < t.size()) {
        cur += t[i];
        cur += t[++i];
      } else if (t[i] == ';') {
        fields << cur;
        cur.clear();
      } else {
        cur += t[i];
      }
    }
    fields << cur;
  }
  mask = fields.value(0);
  if (fields.size() > 1) m.save_literals = fields[1].trimmed() != "0";
  if (fields.size() > 2 && !fields[2].isEmpty()) m.blank = fields[2][0];
  if (mask.isEmpty()) return m;
  static const QString kQtSpecial = "AaNnXx90Dd#HhBb><!\\;[]{}";
  for (qsizetype i = 0; i < mask.size(); ++i) {
    QChar ch = mask[i];
    auto lit = [&](QChar c) {
      if (kQtSpecial.contains(c)) m.qt_mask += '\\';
      m.qt_mask += c;
      m.literal.push_back(true);
    };
    auto slot = [&](const char* q) {
      m.qt_mask += q;
      m.literal.push_back(false);
    };
    switch (ch.unicode()) {
      case '!': break;  // leading blanks trimmed: the shown text keeps its width
      case '>': m.qt_mask += '>'; break;
      case '<':
        if (i + 1 < mask.size() && mask[i + 1] == '>') {
          m.qt_mask += '!';
          ++i;
        } else {
          m.qt_mask += '<';
        }
        break;
      case '\\':
        if (i + 1 < mask.size()) lit(mask[++i]);
        break;
      case 'L': slot("A"); break;
      case 'l': slot("a"); break;
      case 'A': slot("N"); break;
      case 'a': slot("n"); break;
      case 'C': slot("X"); break;
      case 'c': slot("x"); break;
      case '0': slot("9"); break;
      case '9': slot("0"); break;
      case '#': slot("#"); break;
      case '_': lit(' '); break;
      default: lit(ch);
    }
  }
  m.qt_mask += ';';
  m.qt_mask += m.blank == ' ' ? QChar('_') : m.blank;
  return m;
}

std::string EditText(const View& v, QLineEdit* e) {
  if (v.mask.qt_mask.isEmpty()) return S(e->text());  // no mask: a plain edit
  // The masked text: blanks as spaces, literals only when the mask saves them.
  QString shown = e->displayText(), out;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    bool lit = static_cast<std::size_t>(i) < v.mask.literal.size() && v.mask.literal[i];
    if (lit && !v.mask.save_literals) continue;
    out += shown[i] == v.mask.blank && !lit ? QChar(' ') : shown[i];
  }
  return S(out);
}

}  // namespace wyx::ui_qt
