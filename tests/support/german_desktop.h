#pragma once
// The desktop of a German user, as a Qt program takes it at start: the C library's locale of the
// process (LC_ALL, so that printf-family calls write a decimal comma) and Qt's default locale,
// both German. Puts both back when it goes. Active is false when the system lacks the locale
// (scripts/setup.sh generates it on Linux; Windows names it "German_Germany.1252").

#include <QLocale>
#include <clocale>
#include <string>

class GermanDesktop {
 public:
  GermanDesktop() : m_qtBefore(QLocale()) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    m_cBefore = before != nullptr ? before : "C";
    // The locale's name: Linux's, then the names the Windows C library knows it by.
    for (const char* name : {"de_DE.UTF-8", "German_Germany.1252", "German"}) {
      if (std::setlocale(LC_ALL, name) == nullptr) continue;
      Active = true;
      break;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  ~GermanDesktop() {
    std::setlocale(LC_ALL, m_cBefore.c_str());
    QLocale::setDefault(m_qtBefore);
  }
  GermanDesktop(const GermanDesktop&) = delete;
  GermanDesktop& operator=(const GermanDesktop&) = delete;

  bool Active = false;

 private:
  QLocale m_qtBefore;
  std::string m_cBefore;
};
