// Signs that automation drives, end to end: texts, notifications, live fields, brightness and
// power through a real broker to simulated signs, the preview of each, and each sign as Home
// Assistant's MQTT discovery describes it, driven by its command topics as Home Assistant would.
#include "core/fleet/ImagePayload.h"
#include "tests/agent/FleetFixture.h"

#include <QImage>
#include <QJsonArray>

namespace {

// Each test starts a broker, simulated signs and an agent, publishes to the agent's topics, then
// reads the simulator's dump and log to see what reached the sign. The expected bytes come by
// another route, the command line's import and export, so a test fails when the agent's rendering
// and the export differ by a single bit.
class LiveSignsTest : public AgentTest {
protected:
    // code.bin of the project a JSON form stands for (import, then export).
    QByteArray codeOfJson(const QByteArray& json)
    {
        // The same two files are written over at each call, so a caller keeps the returned bytes,
        // not the paths. A failed import is noted with EXPECT because ASSERT cannot be used in a
        // function that returns a value; the export is then still attempted.
        writeAll(path("text.json"), json);
        const CliResult imported = runCli({"import", path("text.json"), "--out", path("text.zt4")});
        EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
        return codeOf(path("text.zt4"));
    }
    static QByteArray plainProject(const QString& text, int height)
    {
        // The text goes into the JSON as it stands, so it must hold no quote, backslash or control
        // character. It is filled in after the height, so a percent sign followed by a digit in
        // the text is not taken for a placeholder.
        return QStringLiteral(R"({"pixelHeight": %1, "rows": [{"enabled": 1, "contentType": 0, "content": "%2"}]})")
            .arg(height)
            .arg(text)
            .toUtf8();
    }
    // Hex text, as the dump holds it, so expected bytes need toHex() before they are compared. The
    // dump is asked for at each call, which lets waitFor() poll this.
    QByteArray messageData(const QString& name) { return dump(name).value("messageData").toString().toLatin1(); }
    // The tests compare two readings of this count rather than expect a fixed number, so the
    // downloads that set up a test do not matter.
    int downloads(const QString& name) { return dump(name).value("downloads").toInt(); }
    // Frames of command 9 (the clock) in a simulator's log.
    int clockFrames(const QString& name)
    {
        // A line that is not a JSON object, such as the empty one after the last newline, gives an
        // empty object and so command 0, and adds nothing.
        int n = 0;
        for (const QByteArray& line : readAll(path(name + ".log")).split('\n'))
            n += QJsonDocument::fromJson(line).object().value("command").toInt() == 9;
        return n;
    }
    bool shows(const QString& name, const QByteArray& code)
    {
        // The first 175 bytes of code.bin are its header; the simulator's messageData is compared
        // with what follows. A difference in the header alone, brightness for example, is
        // therefore not seen here and needs a check of its own. The wait ends at the first match,
        // or gives false after 15 seconds.
        return waitFor([&] { return messageData(name) == code.mid(175).toHex(); }, 15000);
    }
    void publishTo(const Broker& broker, const QString& topic, const QByteArray& payload, bool retain = true)
    {
        // An ASSERT that fails in this helper leaves only the helper: the calling test is marked
        // as failed but runs on.
        if (retain) {
            ASSERT_TRUE(publishRetained(broker.port(), topic, payload));
            return;
        }
        // An unretained message reaches only those subscribed at that moment, so the agent must
        // already be listening when this is called. The function returns once the message is
        // reported delivered; the sender goes away with the function, and ending it earlier could
        // lose the message. It also means that two calls in a row reach the broker in the order
        // they were made.
        MqttClient::Options o;
        o.broker.host = "127.0.0.1";
        o.broker.port = broker.port();
        MqttClient sender(o);
        bool connected = false, delivered = false;
        QObject::connect(&sender, &MqttClient::connected, [&] { connected = true; });
        QObject::connect(&sender, &MqttClient::delivered, [&](int) { delivered = true; });
        UserMessage why;
        ASSERT_TRUE(sender.start(&why) && waitFor([&] { return connected; }, 10000));
        sender.publish(topic, payload, 1, false);
        ASSERT_TRUE(waitFor([&] { return delivered; }, 10000));
    }
};

// One group text must become two different downloads, since window has the default 16 rows of dots
// and counter is configured with 12. Later texts go to window alone and replace there what the
// group gave it.
TEST_F(LiveSignsTest, APlainTextIsTheExportOfItsProjectAtEachSignsHeightAndItsPreviewIsItsDots)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    auto counter = sign("counter");
    Watcher watcher(broker.port());
    AgentProcess agent(
        writeConfig(broker.url(), {"sign window = " + window->device(), "sign counter = " + counter->device(),
                                   "height counter = 12", "group front = window counter"}),
        settings);
    publishTo(broker, "lucebox/group/front/text/set", "Closed today");
    EXPECT_TRUE(shows("window", codeOfJson(plainProject("Closed today", 16)))) << agent.output().toStdString();
    EXPECT_TRUE(shows("counter", codeOfJson(plainProject("Closed today", 12))));
    EXPECT_EQ(dump("counter").value("pixelHeight").toInt(), 12);

    // The preview: a PNG whose lit dots are the sign's, 4 pixels apart.
    ASSERT_TRUE(waitFor([&] { return watcher.last.contains("lucebox/shop/window/preview"); }, 5000));
    // The preview is decoded and compared dot by dot with the bits the simulator received, so
    // picture and sign are checked against each other and not only against the text.
    const QImage preview = QImage::fromData(watcher.last.value("lucebox/shop/window/preview"), "PNG");
    ASSERT_FALSE(preview.isNull());
    const QByteArray bits = QByteArray::fromHex(messageData("window"));
    // Each dot 3 pixels, 4 from the next.
    const int columns = (preview.width() + 1) / 4;
    // The last dot has no gap after it, so n dots take 4n - 1 pixels: 16 rows give 63, and a width
    // of 255 gives (255 + 1) / 4 = 64 columns.
    ASSERT_EQ(preview.height(), 16 * 4 - 1);
    // One bit a dot, row after row. This must be an ASSERT, because the loop below indexes bits by
    // the preview's width and would read past the end if the two disagreed.
    ASSERT_EQ(bits.size(), columns / 8 * 16);
    int differ = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < columns; ++x) {
            // A 0 bit is a lit dot, and the highest bit of a byte is the leftmost. With 64
            // columns, the dot at x = 10, y = 2 is in byte 2 * 8 + 1 = 17, under the mask 0x80 >>
            // 2 = 0x20.
            const bool lit = !(quint8(bits[y * (columns / 8) + x / 8]) & (0x80 >> (x % 8)));
            // The +1 takes the middle pixel of the 3 by 3 dot, away from its edges. Differences
            // are counted, so a wrong picture gives one failure and not one for each dot.
            differ += lit != (qGreen(preview.pixel(x * 4 + 1, y * 4 + 1)) > 0x80);
        }
    EXPECT_EQ(differ, 0);

    // A JSON text of two rows with its options: the project of the same rows.
    publishTo(broker, "lucebox/shop/window/text/set",
              R"({"rows": [{"text": "Open", "effect": 4, "speed": 3, "blink": true},
                           {"text": "9 to 5", "effect": 2, "border": true}], "brightness": 2})");
    // Speed is counted from 1 in a text but from 0 in a project: the speed 3 published above is
    // the 2 here. The options the text leaves out are left out here too, so both sides must agree
    // on the defaults.
    const QByteArray two = codeOfJson(R"({"pixelHeight": 16, "brightness": 2, "rows": [
        {"enabled": 1, "contentType": 0, "content": "Open", "effect": 4, "speed": 2, "blink": 1},
        {"enabled": 1, "contentType": 0, "content": "9 to 5", "effect": 2, "border": 1}]})");
    EXPECT_TRUE(shows("window", two)) << agent.output().toStdString();
    EXPECT_EQ(dump("window").value("brightness").toInt(), 2);
    // Row attributes as the wire packs them: effect | speed index << 4 | blink 0x08 | border 0x80.
    const QJsonArray attributes = dump("window").value("rowAttributes").toArray();
    ASSERT_GE(attributes.size(), 2);
    // Effect 4, speed index 2 and blink make 4 + 32 + 8 = 44. The second row names no speed, so
    // its index is 0 and only effect and border remain: 2 + 128 = 130.
    EXPECT_EQ(attributes[0].toInt(), 4 | 2 << 4 | 0x08);
    EXPECT_EQ(attributes[1].toInt(), 2 | 0x80);

    // The command line's text, waited for: the table says ok.
    const CliResult cli = runCli({"--settings", settings, "text", "Back at 2", "--broker", broker.url(), "--to",
                                  "shop/window", "--wait", "20", "--json"},
                                 60000);
    EXPECT_EQ(cli.exitCode, 0) << cli.out.toStdString() << cli.err.toStdString();
    EXPECT_TRUE(cli.out.contains("\"result\": \"ok\"")) << cli.out.toStdString();
    EXPECT_TRUE(shows("window", codeOfJson(plainProject("Back at 2", 16))));
}

TEST_F(LiveSignsTest, NotificationsShowForTheirSecondsByPriorityThenWhatHolds)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    Watcher watcher(broker.port());
    // Every notification the states name, in the order they showed.
    QStringList shown;
    QObject::connect(&watcher.client(), &MqttClient::messageReceived,
                     [&](const QString& topic, const QByteArray& b, bool) {
                         // Connected before the agent starts, so no state is missed. Several
                         // states can name the same notification while it shows; only a change
                         // from the last one is noted. A notification that came back after another
                         // would be listed twice and fail the comparison below.
                         SignState s;
                         if (topic == "lucebox/shop/window/state" && SignState::fromJson(b, s) && !s.notice.isEmpty() &&
                             (shown.isEmpty() || shown.last() != s.notice))
                             shown << s.notice;
                     });
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device()}), settings);
    const QByteArray menu = codeOf(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4");
    publishTo(broker, "lucebox/shop/window/image/set", menu);
    ASSERT_TRUE(shows("window", menu)) << agent.output().toStdString();

    // A, then B of the same priority (waits), then C of a higher one (replaces A).
    const QByteArray a = R"({"rows": [{"text": "Order 41"}], "seconds": 5})";  // long enough for B and C to come
    const QByteArray b = R"({"rows": [{"text": "Order 42"}], "seconds": 1})";
    const QByteArray c = R"({"rows": [{"text": "Closing now"}], "seconds": 1, "priority": 5})";
    publishTo(broker, "lucebox/shop/window/notify", a, false);
    // A must be on the sign before the others are sent, or the order of arrival would not be the
    // one under test. B is sent before C, so C showing first can only come from its priority.
    ASSERT_TRUE(shows("window", codeOfJson(plainProject("Order 41", 16))));
    publishTo(broker, "lucebox/shop/window/notify", b, false);
    publishTo(broker, "lucebox/shop/window/notify", c, false);
    EXPECT_TRUE(shows("window", codeOfJson(plainProject("Closing now", 16))));
    EXPECT_TRUE(shows("window", codeOfJson(plainProject("Order 42", 16))));
    // Then what holds: the image, byte for byte.
    EXPECT_TRUE(shows("window", menu)) << agent.output().toStdString();
    // A notification is named in the state by the SHA-256 of its payload. The order is A, C, B: A
    // was replaced before its 5 seconds were over and does not return after C.
    const QStringList expected = {QString::fromLatin1(sha256Hex(a)), QString::fromLatin1(sha256Hex(c)),
                                  QString::fromLatin1(sha256Hex(b))};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(waitFor([&] { return watcher.state("shop", "window").notice.isEmpty(); }, 5000));

    // An agent restarted during a notification brings back what holds.
    publishTo(broker, "lucebox/shop/window/notify", R"({"rows": [{"text": "Long one"}], "seconds": 600})", false);
    ASSERT_TRUE(shows("window", codeOfJson(plainProject("Long one", 16))));
    agent.stop();
    AgentProcess again(path("agent.conf"), settings);
    EXPECT_TRUE(shows("window", menu)) << again.output().toStdString();
}

TEST_F(LiveSignsTest, ALiveFieldFollowsItsTopicAtMostOnceAnIntervalWithTheNewestValue)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    Watcher watcher(broker.port());
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device(), "field-interval = 3"}),
                       settings);
    // The value is published before the text that names its topic, and retained, so the agent can
    // get it whenever it subscribes.
    publishTo(broker, "shop/queue/now", "7");
    publishTo(broker, "lucebox/shop/window/text/set", "Now serving {topic:shop/queue/now}");
    ASSERT_TRUE(shows("window", codeOfJson(plainProject("Now serving 7", 16)))) << agent.output().toStdString();
    const int before = downloads("window");
    // Three changes at once: one more download, with the last of them.
    for (const char* value : {"8", "9", "10"}) publishTo(broker, "shop/queue/now", value);
    EXPECT_TRUE(shows("window", codeOfJson(plainProject("Now serving 10", 16)))) << agent.output().toStdString();
    QThread::msleep(3500);
    // Two are allowed because the first change may be sent at once and the newest value at the end
    // of the interval: 8 now, 10 three seconds later. The sleep above is longer than the interval
    // of 3 seconds, so a download still held back would have been counted.
    EXPECT_LE(downloads("window") - before, 2) << "at most one download an interval";
    EXPECT_TRUE(messageData("window") == codeOfJson(plainProject("Now serving 10", 16)).mid(175).toHex());
    // The same value again sends nothing.
    const int settled = downloads("window");
    publishTo(broker, "shop/queue/now", "10");
    QThread::msleep(500);
    EXPECT_EQ(downloads("window"), settled);

    // A field without a value is shown empty, and the state says which.
    publishTo(broker, "lucebox/shop/window/text/set", "Next {topic:shop/queue/next}");
    EXPECT_TRUE(shows("window", codeOfJson(plainProject("Next ", 16))));
    EXPECT_TRUE(
        waitFor([&] { return watcher.state("shop", "window").missingFields == QStringList{"shop/queue/next"}; }, 5000));
}

TEST_F(LiveSignsTest, BrightnessAndPowerOverWhatTheSignShows)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    Watcher watcher(broker.port());
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device()}), settings);
    const QByteArray menu = codeOf(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4");
    publishTo(broker, "lucebox/shop/window/image/set", menu);
    ASSERT_TRUE(shows("window", menu));
    publishTo(broker, "lucebox/shop/window/brightness/set", "1");
    EXPECT_TRUE(waitFor([&] { return dump("window").value("brightness").toInt() == 1; }, 10000));
    // The rows must be the same bytes as before, because brightness is in the header: dimming may
    // not change a dot.
    EXPECT_EQ(messageData("window"), menu.mid(175).toHex()) << "the same rows, dimmer";
    EXPECT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/window/brightness/state") == "1"; }, 5000));

    // Power off is seen as content: the sign is sent a row of 16 bytes, 8 dots wide and 16 high,
    // with each bit 1 and so unlit. The image and the brightness are not forgotten, as the return
    // to ON below shows.
    publishTo(broker, "lucebox/shop/window/power/set", "OFF");
    // Dark: one static row of unlit dots.
    EXPECT_TRUE(waitFor([&] { return messageData("window") == QByteArray(16, char(0xFF)).toHex(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/window/power/state") == "OFF"; }, 5000));
    publishTo(broker, "lucebox/shop/window/power/set", "ON");
    EXPECT_TRUE(shows("window", menu));
    EXPECT_EQ(dump("window").value("brightness").toInt(), 1) << "the sign's brightness holds";
    // Cleared: the image's own brightness (byte 19 of its code.bin).
    publishTo(broker, "lucebox/shop/window/brightness/set", QByteArray());
    EXPECT_TRUE(waitFor([&] { return dump("window").value("brightness").toInt() == menu[19]; }, 10000))
        << agent.output().toStdString();
    // Nonsense is refused and the sign left alone.
    const int done = downloads("window");
    publishTo(broker, "lucebox/shop/window/brightness/set", "bright");
    publishTo(broker, "lucebox/shop/window/power/set", "maybe");
    QThread::msleep(500);
    EXPECT_EQ(downloads("window"), done);
    EXPECT_TRUE(agent.output().contains("takes 1 to 5")) << agent.output().toStdString();
}

TEST_F(LiveSignsTest, ThePowerBrightnessAndPreviewADownloadLeavesAsTheyWereAreNotSentAgain)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    Watcher watcher(broker.port());
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device()}), settings);
    const QByteArray menu = codeOf(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4");
    publishTo(broker, "lucebox/shop/window/image/set", menu);
    ASSERT_TRUE(shows("window", menu));
    const QString power = "lucebox/shop/window/power/state", brightness = "lucebox/shop/window/brightness/state",
                  preview = "lucebox/shop/window/preview";
    // All three must have arrived before they are counted, or a first message that came late would
    // look like one sent again.
    ASSERT_TRUE(waitFor(
        [&] {
            return watcher.last.value(power) == "ON" &&
                   watcher.last.value(brightness) == QByteArray::number(menu[19]) && watcher.last.contains(preview);
        },
        5000));
    const int powers = watcher.received.value(power), levels = watcher.received.value(brightness),
              previews = watcher.received.value(preview);
    // Another image (a reserved header byte differs): the same dots, the same brightness.
    QByteArray again = menu;
    // Byte 20 is in the header, so the rows stay as they are while the SHA-256 changes. The agent
    // therefore has a different image to apply, and the wait for the new hash proves that it did
    // so before the counts are compared.
    again[20] = char(again[20] + 1);
    publishTo(broker, "lucebox/shop/window/image/set", again);
    const QString sha = QString::fromLatin1(sha256Hex(again));
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").appliedSha256 == sha; }, 15000))
        << agent.output().toStdString();
    QThread::msleep(300);
    EXPECT_EQ(watcher.received.value(power), powers);
    EXPECT_EQ(watcher.received.value(brightness), levels);
    EXPECT_EQ(watcher.received.value(preview), previews);
    // What changes is sent.
    publishTo(broker, "lucebox/shop/window/brightness/set", "2");
    EXPECT_TRUE(waitFor([&] { return watcher.last.value(brightness) == "2"; }, 10000));
    // Exactly one more message: the new level is announced once, and the earlier image change
    // added none.
    EXPECT_EQ(watcher.received.value(brightness), levels + 1);
}

TEST_F(LiveSignsTest, RefusedTextsLeaveTheSignAlone)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    Watcher watcher(broker.port());
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device()}), settings);
    const QByteArray menu = codeOf(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4");
    publishTo(broker, "lucebox/shop/window/image/set", menu);
    ASSERT_TRUE(shows("window", menu));
    // Taken once, before the first case, and compared after the last: neither the refused texts
    // nor the same image published again between them may cause a download.
    const int done = downloads("window");
    // Each payload fails for one reason, and said is a piece of the message that must name it. In
    // the first, 0xE9 opens a three-byte UTF-8 sequence that never continues. The last is
    // well-formed plain text and is refused only for its length.
    const struct {
        const char* what;
        QByteArray payload;
        const char* said;
    } cases[] = {
        {"not UTF-8", QByteArray("caf\xE9", 4), "not UTF-8"},
        {"nine rows", R"({"rows": [{"text":"1"},{"text":"2"},{"text":"3"},{"text":"4"},{"text":"5"},{"text":"6"},
                                  {"text":"7"},{"text":"8"},{"text":"9"}]})",
         "at most 8 rows"},
        {"a speed of 9", R"({"rows": [{"text": "x", "speed": 9}]})", "speed takes 1 to 8"},
        {"a wildcard field", "Queue {topic:shop/+/now}", "does not name one topic"},
        {"a picture not Base64", R"({"rows": [{"picture": "***"}]})", "not Base64"},
        {"longer than the sign holds", QByteArray(3000, 'W'), "text is refused"},
    };
    for (const auto& c : cases) {
        publishTo(broker, "lucebox/shop/window/text/set", c.payload);
        EXPECT_TRUE(waitFor([&] { return watcher.state("shop", "window").result == "refused"; }, 10000)) << c.what;
        EXPECT_TRUE(watcher.state("shop", "window").message.contains(QLatin1String(c.said)))
            << c.what << ": " << watcher.state("shop", "window").message.toStdString();
        // The refused text is retained, so it has to be cleared before the image can count again.
        // The wait for ok must succeed before the next case; otherwise that case would find the
        // old refused state and pass without being tested.
        publishTo(broker, "lucebox/shop/window/text/set", QByteArray());
        publishTo(broker, "lucebox/shop/window/image/set", menu);  // a fresh state for the next case
        ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").result == "ok"; }, 10000)) << c.what;
    }
    EXPECT_EQ(downloads("window"), done) << agent.output().toStdString();
    EXPECT_EQ(messageData("window"), menu.mid(175).toHex());
}

// The keys and types each entity's discovery payload must have, as Home Assistant's MQTT
// discovery documents them for that platform.
struct EntityKeys {
    // Component, sign and object make up the discovery topic: button and clock for the sign window
    // give homeassistant/button/shop/window_clock/config.
    const char* component;
    const char* object;
    // JSON has one number type, which Qt calls Double, so whole numbers such as max are listed as
    // Double too.
    QList<QPair<const char*, QJsonValue::Type>> keys;
    const char* commandKey;  // the topic Home Assistant publishes to ("" for none)
};

TEST_F(LiveSignsTest, HomeAssistantSeesEachSignAsADeviceAndDrivesItByItsCommandTopics)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    auto counter = sign("counter");
    Watcher watcher(broker.port());
    // The newest payload for each topic. A config that is cleared arrives as an empty payload and
    // stays in the map as an empty value, which the end of this test relies on.
    QHash<QString, QByteArray> discovery;
    QObject::connect(&watcher.client(), &MqttClient::messageReceived,
                     [&](const QString& topic, const QByteArray& payload, bool) {
                         if (topic.startsWith("homeassistant/") && topic.endsWith("/config"))
                             discovery[topic] = payload;
                     });
    watcher.client().subscribe("homeassistant/#");
    const QString config =
        writeConfig(broker.url(), {"sign window = " + window->device(), "sign counter = " + counter->device()});
    // Held by pointer so that the agent can be ended and another started on the same configuration
    // path later in the test.
    auto agent = std::make_unique<AgentProcess>(config, settings);
    const QList<EntityKeys> entities = {
        {"text", "text", {{"command_topic", QJsonValue::String}, {"max", QJsonValue::Double}}, "command_topic"},
        {"notify", "notify", {{"command_topic", QJsonValue::String}}, "command_topic"},
        {"light",
         "light",
         {{"command_topic", QJsonValue::String},
          {"state_topic", QJsonValue::String},
          {"brightness_command_topic", QJsonValue::String},
          {"brightness_state_topic", QJsonValue::String},
          {"brightness_scale", QJsonValue::Double},
          {"payload_on", QJsonValue::String},
          {"payload_off", QJsonValue::String}},
         "command_topic"},
        {"button",
         "clock",
         {{"command_topic", QJsonValue::String}, {"payload_press", QJsonValue::String}},
         "command_topic"},
        {"sensor",
         "result",
         {{"state_topic", QJsonValue::String},
          {"value_template", QJsonValue::String},
          {"json_attributes_topic", QJsonValue::String}},
         ""},
        {"image", "preview", {{"image_topic", QJsonValue::String}, {"content_type", QJsonValue::String}}, ""},
    };
    auto configOf = [&](const EntityKeys& e, const char* sign) {
        // Gives an empty object both for a topic not heard and for a config that was cleared, so
        // callers test isEmpty().
        return QJsonDocument::fromJson(
                   discovery.value(
                       QStringLiteral("homeassistant/%1/shop/%2_%3/config").arg(e.component, sign, e.object)))
            .object();
    };
    // Six entities for each of two signs make 12 topics.
    ASSERT_TRUE(waitFor([&] { return discovery.size() == 12; }, 10000))
        << discovery.size() << " " << QStringList(discovery.keys()).join(' ').toStdString()
        << agent->output().toStdString();
    QSet<QString> uniqueIds;
    for (const EntityKeys& e : entities) {
        const QJsonObject o = configOf(e, "window");
        ASSERT_FALSE(o.isEmpty()) << e.component;
        // A missing key has the type Undefined, so this one comparison checks that the key is
        // there and that it has the right type.
        for (const auto& [key, type] : e.keys) EXPECT_EQ(o.value(key).type(), type) << e.component << " " << key;
        EXPECT_TRUE(o.value("name").isString()) << e.component;
        uniqueIds << o.value("unique_id").toString();
        const QJsonObject device = o.value("device").toObject();
        // Every entity of a sign carries the same identifier, by which Home Assistant puts them
        // together as one device.
        EXPECT_EQ(device.value("identifiers").toArray(), QJsonArray{"lucebox_shop_window"}) << e.component;
        EXPECT_TRUE(device.value("name").isString() && device.value("manufacturer").isString());
        EXPECT_EQ(o.value("origin").toObject().value("name").toString(), "lucebox-agent");
        // Availability is the status topic of the site's agent, so all entities of its signs
        // become unavailable together when it goes offline.
        const QJsonObject availability = o.value("availability").toArray().at(0).toObject();
        EXPECT_EQ(availability.value("topic").toString(), "lucebox/shop/status") << e.component;
        EXPECT_EQ(availability.value("payload_available").toString(), "online");
        EXPECT_EQ(availability.value("payload_not_available").toString(), "offline");
    }
    EXPECT_EQ(uniqueIds.size(), entities.size()) << "one unique_id an entity";

    // Each command topic as Home Assistant publishes to it.
    const QString text = configOf(entities[0], "window").value("command_topic").toString();
    publishTo(broker, text, "Closed today");  // the text entity publishes retained (retain: true)
    EXPECT_TRUE(shows("window", codeOfJson(plainProject("Closed today", 16)))) << agent->output().toStdString();
    publishTo(broker, configOf(entities[1], "window").value("command_topic").toString(), "Ring the bell", false);
    EXPECT_TRUE(shows("window", codeOfJson(plainProject("Ring the bell", 16))));
    const QJsonObject light = configOf(entities[2], "window");
    publishTo(broker, light.value("command_topic").toString(), "OFF");
    EXPECT_TRUE(waitFor([&] { return messageData("window") == QByteArray(16, char(0xFF)).toHex(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return watcher.last.value(light.value("state_topic").toString()) == "OFF"; }, 5000));
    publishTo(broker, light.value("brightness_command_topic").toString(), "2");
    publishTo(broker, light.value("command_topic").toString(), "ON");
    EXPECT_TRUE(waitFor([&] { return dump("window").value("brightness").toInt() == 2; }, 10000));
    // The agent may have set the clock before now, so only frames beyond this count are taken as
    // the answer to the press.
    const int clocks = clockFrames("window");
    publishTo(broker, configOf(entities[3], "window").value("command_topic").toString(), "PRESS", false);
    EXPECT_TRUE(waitFor([&] { return clockFrames("window") > clocks; }, 10000));

    // Home Assistant comes back without them: the agent says them again.
    discovery.clear();
    // Home Assistant announces its own start on this topic. The map was emptied just above, so
    // reaching 12 again means that each config was sent anew, not only those that changed.
    publishTo(broker, "homeassistant/status", "online", false);
    EXPECT_TRUE(waitFor([&] { return discovery.size() == 12; }, 10000))
        << discovery.size() << agent->output().toStdString() << broker.output().toStdString();

    // A sign taken out of the configuration leaves Home Assistant: its configs are cleared.
    agent.reset();
    writeConfig(broker.url(), {"sign window = " + window->device()});
    agent = std::make_unique<AgentProcess>(config, settings);
    EXPECT_TRUE(waitFor(
        [&] {
            // The map is not emptied before this wait: it still holds the configs of counter from
            // above, so a value is empty only once the clearing message has arrived. With an
            // emptied map the loop would succeed at once and prove nothing.
            for (const EntityKeys& e : entities)
                if (!discovery
                         .value(QStringLiteral("homeassistant/%1/shop/counter_%2/config").arg(e.component, e.object))
                         .isEmpty())
                    return false;
            return true;
        },
        10000))
        << agent->output().toStdString();
    // The sign that stays configured must keep its configs; clearing those of the whole site would
    // fail here.
    EXPECT_FALSE(configOf(entities[0], "window").isEmpty());
}

}  // namespace
