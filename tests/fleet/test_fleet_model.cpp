/*
 * Tests how the fleet model judges a sign whose published content is a text. Messages are fed to
 * the model by topic: the sign's status, the text, and then the state the sign reports. The row
 * built from them must name the text as desired and tell whether the sign shows it.
 */
#include "core/fleet/FleetModel.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/TextPayload.h"

#include <gtest/gtest.h>

namespace {

// A text published for a sign: the desk cannot draw it, so the sign's state says its image.
TEST(FleetModelTest, ASignShowingATextStandsAsItsStateSaysTheTextIsDrawn)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray text = encodeTextPayload(QStringLiteral("Hello"), now);
    const QString textSha = QString::fromLatin1(sha256Hex(text));
    // With saysText the state names the published text by its hash and gives the hash of the image
    // drawn from it. Without it the state tells only what is applied, as before the text was
    // taken.
    auto stateJson = [&](const QString& applied, bool saysText) {
        SignState s;
        s.sha256 = s.appliedSha256 = applied;
        s.result = QStringLiteral("ok");
        s.time = now;
        if (saysText) {
            s.hasDesired = true;
            s.desiredSource.kind = ContentSource::Text;
            s.desiredSource.sha256 = textSha.toLatin1();
            s.desiredSource.moment = now;
            s.desiredSha256 = QString(64, u'd');
        }
        return s.toJson();
    };
    const struct {
        const char* what;
        QString applied;
        bool saysText;
        FleetModel::Standing standing;
    } cases[] = {
        {"the agent has not taken it yet", QString(64, u'o'), false, FleetModel::Standing::Behind},
        {"taken, not shown yet", QString(64, u'o'), true, FleetModel::Standing::Behind},
        {"shown", QString(64, u'd'), true, FleetModel::Standing::Same},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FleetModel model;
        EXPECT_TRUE(model.subscriptions().contains("lucebox/+/+/text/set"));
        model.take("lucebox/shop/status", "online", now);
        model.take("lucebox/shop/window/text/set", text, now);
        model.take("lucebox/shop/window/state", stateJson(c.applied, c.saysText), now);
        const std::optional<FleetModel::Row> row = model.row("shop/window", now);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->standing, c.standing);
        ASSERT_TRUE(row->desiredSource);
        EXPECT_EQ(row->desiredSource->kind, ContentSource::Text);
        // The image's hash is known only from the state, so it is empty until the state names one,
        // and the sign then stands as behind.
        EXPECT_EQ(row->desiredSha, c.saysText ? QString(64, u'd') : QString());
    }
}

}  // namespace
