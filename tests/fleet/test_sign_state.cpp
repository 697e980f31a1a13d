// A sign's state: its JSON (byte for byte what QJsonDocument writes for the same object) and two
// states compared as their JSON would be, without writing it.
#include "core/fleet/JsonText.h"
#include "core/fleet/SignState.h"
#include "tests/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimeZone>

#include <cmath>
#include <limits>

#include <functional>

namespace {

// Fills the texts, times and lists, so that clearing any one of them in the table below changes
// the JSON. The status and the source's bound keep their defaults, and the table sets those
// instead.
SignState fullState()
{
    SignState s;
    s.sha256 = "aa";
    s.appliedSha256 = "bb";
    s.result = "ok";
    s.frames = 30;
    s.retries = 1;
    s.seconds = 0.095;
    s.message = "said";
    s.time = QDateTime(QDate(2027, 1, 3), QTime(4, 5, 6, 789), Qt::UTC);
    // The times lie one, two and three seconds before the state's own, so a field written or
    // compared in place of another would show.
    s.seen = s.time.addSecs(-1);
    s.clockSet = s.time.addSecs(-2);
    s.groups = {"all", "door"};
    s.agent = "lucebox-agent 4.0";
    s.entry = "morning";
    s.hasDesired = true;
    s.desiredSource.group = "all";
    s.desiredSource.sha256 = "cc";
    s.desiredSource.moment = s.time.addSecs(-3);
    s.desiredSha256 = "dd";
    // A copy taken once the desired source is complete. Later changes to desiredSource leave this
    // list alone, and the other way round, so each can be tested by itself.
    s.sources = {s.desiredSource};
    s.notice = "ee";
    s.missingFields = {"temp"};
    s.notes = {"face"};
    return s;
}

// One edit to a copy of the full state, and whether the JSON is expected to stay the same after
// it.
struct Change {
    const char* what;
    std::function<void(SignState&)> apply;
    bool sameJson;
};

TEST(SignStateTest, TwoStatesAreTheSameExactlyWhenTheirJsonIs)
{
    // Each row changes one field, so a field left out of the comparison fails under its own name.
    // Moving the time to another zone is no change, because times are written in UTC; a single
    // millisecond is one.
    const std::vector<Change> changes = {
        {"nothing", [](SignState&) {}, true},
        {"sha256", [](SignState& s) { s.sha256 = "ab"; }, false},
        {"applied", [](SignState& s) { s.appliedSha256.clear(); }, false},
        {"result", [](SignState& s) { s.result = "no reply"; }, false},
        {"status", [](SignState& s) { s.status = 1; }, false},
        {"frames", [](SignState& s) { s.frames = 29; }, false},
        {"retries", [](SignState& s) { s.retries = 0; }, false},
        {"seconds", [](SignState& s) { s.seconds = 0.096; }, false},
        {"message", [](SignState& s) { s.message.clear(); }, false},
        {"time by a millisecond", [](SignState& s) { s.time = s.time.addMSecs(1); }, false},
        {"time, the same moment in another zone",
         [](SignState& s) { s.time = s.time.toTimeZone(QTimeZone("Asia/Shanghai")); }, true},
        {"seen", [](SignState& s) { s.seen = QDateTime(); }, false},
        {"clock set", [](SignState& s) { s.clockSet = s.clockSet.addSecs(1); }, false},
        {"groups", [](SignState& s) { s.groups.removeLast(); }, false},
        {"agent", [](SignState& s) { s.agent.clear(); }, false},
        {"entry", [](SignState& s) { s.entry = "evening"; }, false},
        {"no desired source", [](SignState& s) { s.hasDesired = false; }, false},
        {"the desired source's group", [](SignState& s) { s.desiredSource.group.clear(); }, false},
        {"the desired source's moment", [](SignState& s) { s.desiredSource.moment = QDateTime(); }, false},
        {"the desired source's bound", [](SignState& s) { s.desiredSource.bounded = true; }, false},
        {"the desired image", [](SignState& s) { s.desiredSha256.clear(); }, false},
        {"a source's kind", [](SignState& s) { s.sources[0].kind = ContentSource::Text; }, false},
        {"one more source", [](SignState& s) { s.sources.append(ContentSource()); }, false},
        {"notice", [](SignState& s) { s.notice.clear(); }, false},
        {"missing fields", [](SignState& s) { s.missingFields.clear(); }, false},
        {"notes", [](SignState& s) { s.notes.append("more"); }, false},
    };
    const SignState base = fullState();
    for (const Change& c : changes) {
        SignState changed = base;
        c.apply(changed);
        // The JSON is held against the table first, so sameAs is tested against what toJson really
        // does and not only against the expectation.
        EXPECT_EQ(changed.toJson() == base.toJson(), c.sameJson) << c.what;
        EXPECT_EQ(changed.sameAs(base), c.sameJson) << c.what;
        // Asked from both sides, since a comparison that looks only at its own optional fields
        // could answer differently when the states are swapped.
        EXPECT_EQ(base.sameAs(changed), c.sameJson) << c.what;
    }
}

TEST(SignStateTest, WithoutADesiredSourceWhatItWouldBeDoesNotCount)
{
    SignState a = fullState();
    // Switched off before the copy is made, so both states lack a desired source and differ only
    // in the values left behind it.
    a.hasDesired = false;
    SignState b = a;
    b.desiredSource.group = "other";
    b.desiredSha256 = "ff";
    EXPECT_EQ(a.toJson(), b.toJson());
    EXPECT_TRUE(a.sameAs(b));
}

TEST(SignStateTest, TheJsonOfAStateIsWrittenAsWorkedOutByHand)
{
    SignState s;
    s.sha256 = "aa";
    s.appliedSha256 = "aa";
    s.result = "ok";
    s.frames = 30;
    s.seconds = 0.095;
    // Seven milliseconds must be written with leading zeros, as ".007Z".
    s.time = QDateTime(QDate(2027, 1, 3), QTime(4, 5, 6, 7), Qt::UTC);
    s.groups = {"all"};
    s.agent = "lucebox-agent 4.0";
    s.hasDesired = true;
    s.desiredSource.group = "all";
    s.desiredSource.sha256 = "bb";
    s.desiredSource.moment = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    s.desiredSha256 = "aa";
    s.sources = {s.desiredSource};
    // A quotation mark and a backslash have to be escaped, while the Chinese character is written
    // as its three UTF-8 bytes.
    s.notes = {"\"Unifont\" \\ \u4E2D"};
    // The keys stand in alphabetical order. Times that are not set are written as empty texts, but
    // the empty entry, notice and missing fields have no key at all. The desired source has an
    // "image" that the same source in the list lacks.
    EXPECT_EQ(s.toJson(),
              QByteArray("{\"agent\":\"lucebox-agent 4.0\",\"applied\":\"aa\",\"clockSet\":\"\",\"desired\":{\"group\":"
                         "\"all\",\"image\":\"aa\",\"kind\":\"image\",\"published\":\"2026-12-31T23:59:59.999Z\","
                         "\"sha256\":\"bb\"},\"frames\":30,\"groups\":[\"all\"],\"message\":\"\",\"notes\":[\"\\\""
                         "Unifont\\\" \\\\ \xE4\xB8\xAD\"],\"result\":\"ok\",\"retries\":0,\"seconds\":0.095,\"seen\":"
                         "\"\",\"sha256\":\"aa\",\"sources\":[{\"group\":\"all\",\"kind\":\"image\",\"published\":"
                         "\"2026-12-31T23:59:59.999Z\",\"sha256\":\"bb\"}],\"status\":0,\"time\":"
                         "\"2027-01-03T04:05:06.007Z\"}"));
}

// The same state through Qt's own JSON: the object QJsonDocument would be given.
QByteArray qtJsonOf(const SignState& s)
{
    // An invalid time becomes an empty text, so its key stays in the object.
    auto time = [](const QDateTime& t) { return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString(); };
    auto source = [&](const ContentSource& c) {
        QJsonObject o;
        o["group"] = c.group;
        // The kind is used as an index, so these names must stand in the order of the enumeration;
        // a kind added there needs its name here.
        o["kind"] = QStringList{"image", "text", "schedule"}[int(c.kind)];
        o["sha256"] = QString::fromLatin1(c.sha256);
        o["published"] = time(c.moment);
        // Written only when set, so a source that is not bounded has no such key.
        if (c.bounded) o["bounded"] = true;
        return o;
    };
    // QJsonObject sorts its keys, so the order of the assignments below has no effect on the bytes
    // compared.
    QJsonObject o;
    o["sha256"] = s.sha256;
    o["applied"] = s.appliedSha256;
    o["result"] = s.result;
    o["status"] = s.status;
    o["frames"] = s.frames;
    o["retries"] = s.retries;
    o["seconds"] = s.seconds;
    o["message"] = s.message;
    o["time"] = time(s.time);
    o["seen"] = time(s.seen);
    o["clockSet"] = time(s.clockSet);
    o["groups"] = QJsonArray::fromStringList(s.groups);
    // From here on a key is left out when its value is empty. This must follow the same conditions
    // as toJson, or the two texts differ by a whole key.
    if (!s.agent.isEmpty()) o["agent"] = s.agent;
    if (!s.entry.isEmpty()) o["entry"] = s.entry;
    if (s.hasDesired) {
        QJsonObject d = source(s.desiredSource);
        d["image"] = s.desiredSha256;
        o["desired"] = d;
    }
    if (!s.sources.isEmpty()) {
        QJsonArray list;
        for (const ContentSource& c : s.sources) list.append(source(c));
        o["sources"] = list;
    }
    if (!s.notice.isEmpty()) o["notice"] = s.notice;
    if (!s.missingFields.isEmpty()) o["missingFields"] = QJsonArray::fromStringList(s.missingFields);
    if (!s.notes.isEmpty()) o["notes"] = QJsonArray::fromStringList(s.notes);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TEST(SignStateTest, TheJsonIsWhatQtWritesForTheSameObjectWhateverTheTextsAndFigures)
{
    QString controls;
    // The 31 control characters from U+0001 to U+001F, which JSON does not allow unescaped in a
    // text.
    for (char16_t c = 1; c < 0x20; ++c) controls += QChar(c);
    // Texts where escaping or UTF-8 is easy to get wrong: quotes and slashes, control characters,
    // a character that takes two UTF-16 units, halves of such pairs on their own, the line and
    // paragraph separators, and U+FFFF.
    const QString texts[] = {
        "",
        "plain",
        "\"quoted\" and \\back\\slashed/",
        controls,
        QString::fromUtf8("中文 é \xF0\x9F\x98\x80 \x7F"),
        QString(QChar(0xD800)) + "x" + QChar(0xDC00) + QChar(0xDBFF),  // halves of pairs
        QString::fromUtf8("\xE2\x80\xA8\xE2\x80\xA9 \xEF\xBF\xBF"),
    };
    // Figures whose written form is easy to miss: negative zero, whole numbers, very small and
    // very large ones, 2 to the power of 63, a sum that needs 17 digits, and infinity and NaN,
    // which have no number in JSON and which Qt writes as null.
    const double figures[] = {0,
                              -0.0,
                              0.095,
                              1,
                              2.5,
                              1e-7,
                              123456789012.0,
                              9.2233720368547758e18,
                              1e300,
                              -1.5,
                              0.1 + 0.2,
                              1e20,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    SignState s = fullState();
    // The state is not reset between texts; each pass overwrites the same six fields, in the
    // plain, listed and nested places where a text can stand.
    for (const QString& text : texts) {
        s.message = text;
        s.result = text;
        s.groups = {text, "all"};
        s.notes = {text};
        s.entry = text;
        s.desiredSource.group = text;
        EXPECT_EQ(s.toJson(), qtJsonOf(s)) << text.toStdString();
    }
    for (const double figure : figures) {
        s.seconds = figure;
        EXPECT_EQ(s.toJson(), qtJsonOf(s)) << figure;
    }
    // Now the other side of each condition: the limits of int, and the optional fields emptied so
    // that their keys must vanish.
    s.status = -1;
    s.frames = std::numeric_limits<int>::max();
    s.retries = std::numeric_limits<int>::min();
    s.hasDesired = false;
    s.sources.clear();
    s.agent.clear();
    s.entry.clear();
    s.notice.clear();
    s.missingFields.clear();
    s.notes.clear();
    // The last figure of the loop was NaN, so an ordinary number is put back.
    s.seconds = 0.5;
    EXPECT_EQ(s.toJson(), qtJsonOf(s));
}

TEST(SignStateTest, TimesAreWrittenAsQtWritesThemInUtcWithMilliseconds)
{
    // The edges: no time at all, one millisecond before 1970, a leap day, years that need leading
    // zeros, years outside 0 to 9999, for which Qt gives no ISO date, and times in zones other
    // than UTC.
    QList<QDateTime> moments = {
        QDateTime(),
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC),
        QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(999, 1, 2), QTime(3, 4, 5, 6), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(-5, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2027, 1, 3), QTime(4, 5, 6, 789), QTimeZone("Asia/Shanghai")),
        QDateTime(QDate(1900, 3, 1), QTime(12, 0), QTimeZone("America/New_York")),
    };
    // The fixed seed gives the same moments on each run, so a failure can be repeated.
    QRandomGenerator random(40);
    // A figure from 0 up to 1e14 less 5e13 gives moments up to about 1584 years on either side of
    // 1970.
    for (int i = 0; i < 2000; ++i)
        moments.append(QDateTime::fromMSecsSinceEpoch(qint64(random.bounded(1e14)) - qint64(5e13), Qt::UTC));
    for (const QDateTime& t : moments) {
        // The expected text comes from Qt itself, with an empty one for an invalid time, so the
        // faster or slower way isoTime takes does not matter, only its result.
        const QString qt = t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
        EXPECT_EQ(JsonText::isoTime(t), qt) << qt.toStdString();
    }
}

}  // namespace
