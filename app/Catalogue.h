#pragma once
// The string catalogue: texts of the language sections of Settings.ini, looked up at each use,
// and the messages that core operations hand to a front end to show.
#include <QString>

// A failure the user must see, as it leaves core: the catalogue key, the value for the text's
// one placeholder (if the key has one), and an optional detail from the system (an errno text)
// that the front end shows below the catalogue text.
struct UserMessage {
    QString key;
    QString argument;
    QString detail;
};

// [section] key from Settings.ini; "" for an empty section name (no language applied yet).
QString LookupText(const QString& section, const QString& key);
int LookupInt(const QString& section, const QString& key, int defaultValue);
bool WriteProfileInt(const QString& section, const QString& key, int value);
bool WriteProfileText(const QString& section, const QString& key, const QString& value);

// The language section in force: LANGUAGE_NAME<LANGUAGE_INDEX + 1>, or "" when the list is
// missing or the index is outside it.
QString CurrentLanguageSection();

// Replaces the first occurrence of the one expected conversion ("%d" or "%s", given as 'd' or
// 's') with value, and "%%" with "%". Every other conversion stays as written: a catalogue text
// is outside input and is never handed to printf-style formatting.
QString ExpandPlaceholder(const QString& format, char16_t conversion, const QString& value);

// The conversion a message key's text expects: 'd', 's', or 0 for a text shown as written.
char16_t PlaceholderOf(const QString& key);

// The English text built into the program for a message key ("" when there is none).
QString BuiltinEnglishText(const QString& key);

// The text to show for a message: the catalogue text of the section (or, when that is empty
// and englishFallback is set, the built-in English text), its placeholder expanded, and the
// detail on a line of its own.
QString MessageText(const QString& section, const UserMessage& message, bool englishFallback);
