// A sign's state compared as its JSON would be, without writing it.
#include "core/fleet/SignState.h"
#include "tests/TestSupport.h"

#include <QTimeZone>

#include <functional>

namespace {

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
    s.sources = {s.desiredSource};
    s.notice = "ee";
    s.missingFields = {"temp"};
    s.notes = {"face"};
    return s;
}

struct Change {
    const char* what;
    std::function<void(SignState&)> apply;
    bool sameJson;
};

TEST(SignStateTest, TwoStatesAreTheSameExactlyWhenTheirJsonIs)
{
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
        EXPECT_EQ(changed.toJson() == base.toJson(), c.sameJson) << c.what;
        EXPECT_EQ(changed.sameAs(base), c.sameJson) << c.what;
        EXPECT_EQ(base.sameAs(changed), c.sameJson) << c.what;
    }
}

TEST(SignStateTest, WithoutADesiredSourceWhatItWouldBeDoesNotCount)
{
    SignState a = fullState();
    a.hasDesired = false;
    SignState b = a;
    b.desiredSource.group = "other";
    b.desiredSha256 = "ff";
    EXPECT_EQ(a.toJson(), b.toJson());
    EXPECT_TRUE(a.sameAs(b));
}

}  // namespace
