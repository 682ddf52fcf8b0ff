// Qt form backend, text forms: accelerator captions, rich text shown as plain text, and the
// class library's edit masks as Qt input masks.
#include <cctype>
#include <cstring>

#include "platform/ui_qt/form_views.h"

namespace wyx::ui_qt {

// "&Next" shows as "Next" with an underlined N; "&&" is one ampersand.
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

// Rich text files as plain text: control words, hex escapes and the header groups go.
QString RtfToPlain(const std::string& rtf) {
  std::string out;
  int depth = 0, skip_depth = -1;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    char ch = rtf[i];
    if (ch == '{') {
      ++depth;
      static const char* const kSkip[] = {"\\fonttbl", "\\colortbl", "\\stylesheet", "\\info", "\\*"};
      for (const char* k : kSkip)
        if (skip_depth < 0 && rtf.compare(i + 1, std::strlen(k), k) == 0) skip_depth = depth;
    } else if (ch == '}') {
      if (depth == skip_depth) skip_depth = -1;
      --depth;
    } else if (ch == '\\') {
      std::size_t j = i + 1;
      if (j < rtf.size() && (rtf[j] == '\\' || rtf[j] == '{' || rtf[j] == '}')) {
        if (skip_depth < 0) out += rtf[j];
        i = j;
        continue;
      }
      if (j < rtf.size() && rtf[j] == '\'') {
        if (skip_depth < 0 && j + 2 < rtf.size()) {
          // \'hh: a Windows-1252 byte; anything that is no hex pair is dropped.
          bool ok = false;
          unsigned code = QString::fromLatin1(rtf.substr(j + 1, 2)).toUInt(&ok, 16);
          if (ok) out += QString(QChar(code)).toStdString();
        }
        i = j + 2;
        continue;
      }
      std::string word;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) word += rtf[j++];
      while (j < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[j])) || rtf[j] == '-')) ++j;
      if (j < rtf.size() && rtf[j] == ' ') ++j;
      if (skip_depth < 0 && (word == "par" || word == "line")) out += '\n';
      if (skip_depth < 0 && word == "tab") out += '\t';
      i = j - 1;
    } else if (ch != '\r' && ch != '\n' && skip_depth < 0 && depth > 0) {
      out += ch;
    }
  }
  return Q(out);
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
  if (v.kind != Kind::MaskEdit || v.mask.qt_mask.isEmpty()) return S(e->text());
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
