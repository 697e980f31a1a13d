// The project's JSON form: a row's two flags under their plain names and the names files have
// carried since the start, and each refusal with its message.
#include "core/project/ProjectJson.h"
#include "tests/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Wraps the fields as row 0 of an otherwise empty project; the members and rows left out are not
// an error.
QByteArray oneRow(const char* fields) { return QByteArray("{\"rows\":[{") + fields + "}]}"; }

TEST(ProjectJson, TheFlagsAreReadUnderEitherNameAndWrittenUnderBoth)
{
    // Either name alone is enough, the two flags may use different naming in one row, and both
    // names together are accepted when their values agree.
    const struct {
        const char* fields;
        int blink, border;
    } cases[] = {
        {"\"blink\":1,\"border\":0", 1, 0},
        {"\"attrFlag1\":0,\"attrFlag2\":1", 0, 1},
        {"\"blink\":1,\"attrFlag1\":1,\"border\":1,\"attrFlag2\":1", 1, 1},
        {"\"blink\":0,\"attrFlag2\":1", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        Project project;
        LogoSettings logo;
        UserMessage why;
        ASSERT_TRUE(projectFromJson(oneRow(c.fields), project, logo, &why)) << english(why).toStdString();
        EXPECT_EQ(project.rows[0].blink, c.blink);
        EXPECT_EQ(project.rows[0].border, c.border);
    }
    // The writing direction: row 2 must come out at index 2, and a flag of 0 must still be
    // written, because a missing member would not compare equal to 0.
    Project project;
    project.rows[2].blink = 1;
    project.rows[2].border = 0;
    const QJsonObject row = QJsonDocument::fromJson(projectToJson(project, LogoSettings()))
                                .object()
                                .value("rows")
                                .toArray()
                                .at(2)
                                .toObject();
    EXPECT_EQ(row.value("blink"), 1);
    EXPECT_EQ(row.value("attrFlag1"), 1);
    EXPECT_EQ(row.value("border"), 0);
    EXPECT_EQ(row.value("attrFlag2"), 0);
}

TEST(ProjectJson, EveryRefusalNamesItsMemberAndChangesNothing)
{
    // The path in the message carries the row index, as in rows[0].speed. The number limits run
    // from the lowest signed to the highest unsigned 32-bit value, so 1.5 is refused for its
    // fraction though it lies between them. Nine rows are refused even when all are empty, as a
    // project has eight.
    const struct {
        QByteArray json;
        MessageKey key;
        QStringList values;
    } cases[] = {
        {oneRow("\"blink\":1,\"attrFlag1\":0"), MessageKey::JsonFieldsDiffer, {"rows[0].blink", "rows[0].attrFlag1"}},
        {oneRow("\"speed\":1.5"), MessageKey::JsonNumberRange, {"rows[0].speed", "-2147483648", "4294967295"}},
        {oneRow("\"content\":7"), MessageKey::JsonNotString, {"rows[0].content"}},
        {"{\"rows\":[1]}", MessageKey::JsonFieldNotObject, {"rows[0]"}},
        {"{\"rows\":{}}", MessageKey::JsonNotArray, {"rows"}},
        {"{\"logo\":[]}", MessageKey::JsonFieldNotObject, {"logo"}},
        {"{\"rows\":[{},{},{},{},{},{},{},{},{}]}", MessageKey::JsonTooManyRows, {}},
        {"[1]", MessageKey::JsonNotObject, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        Project project;
        project.brightness = 3;
        LogoSettings logo;
        UserMessage why;
        EXPECT_FALSE(projectFromJson(c.json, project, logo, &why));
        EXPECT_EQ(why.key, c.key);
        // Compares the whole list, so the order of the arguments counts too.
        EXPECT_EQ(why.arguments, c.values);
        EXPECT_EQ(project.brightness, 3);
    }
    UserMessage why;
    Project project;
    LogoSettings logo;
    EXPECT_FALSE(projectFromJson("{\"rows\":", project, logo, &why));
    EXPECT_EQ(why.key, MessageKey::JsonNotValid);
    // The text breaks off after its eight characters, and the message gives that offset. value(0)
    // yields an empty string when there is no argument, so the check fails instead of reading past
    // the list.
    EXPECT_EQ(why.arguments.value(0), "8");
}

}  // namespace
