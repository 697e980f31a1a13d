#include "desktop/SpokenName.h"

#include <QRegularExpression>

QString spokenName(QString text)
{
    const qsizetype tab = text.indexOf(u'\t');
    if (tab >= 0) text.truncate(tab);
    // "打开(&O)": the bracketed access key is no part of the name.
    static const QRegularExpression accessKey(QStringLiteral("\\s*\\(&\\w\\)"));
    text.remove(accessKey);
    // "&&" is an "&" the text shows; a single one marks the access key.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    if (text.endsWith(QLatin1String("..."))) text.chop(3);
    if (text.endsWith(u'…')) text.chop(1);
    return text.trimmed();
}

QString fieldName(const QString& label)
{
    QString name = spokenName(label);
    while (name.endsWith(u':') || name.endsWith(u'：')) name.chop(1);
    return name.trimmed();
}
