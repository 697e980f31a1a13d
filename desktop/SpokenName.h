#pragma once
// A command's or a button's words as a screen reader should say them: without the access key
// (the "&", and the bracketed "(&O)" of the Chinese texts), the shortcut after a tab, and the
// ellipsis that promises a dialog.
#include <QString>

QString spokenName(QString text);

// A label's words as the name of the field it labels: its spoken name without the closing colon
// ("Text:", "文字："); a colon inside it ("mqtt://") stays.
QString fieldName(const QString& label);
