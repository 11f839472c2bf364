// The bridge end to end: a real broker, a test client, and the real program headless on the
// simulated CM17A in fast mode, whose printed frames show what was sent.
#include <QJsonDocument>
#include <QJsonObject>
#include <regex>

#include "mqtt/broker/broker_fixture.h"

namespace vantrel::testing {
namespace {

class MqttBrokerTest : public ProgramProcessTest {
 protected:
  fs::path Out() const { return root / "vantrel.out"; }
  fs::path Err() const { return root / "vantrel.err"; }

  // Starts the resident program with these settings file lines and command line.
  void StartProgram(const std::string& settings, const std::vector<std::string>& commandLine = {}) {
    if (!settings.empty()) std::ofstream(Home() / "Vantrel.ini") << settings;
    std::vector<std::string> arguments = {"--headless", "--simulate=fast"};
    arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
    program = Start(arguments, Out(), Err());
    background.push_back(program);
  }
  void StopProgram() {
    kill(program, SIGTERM);
    EXPECT_TRUE(WaitForExit(program).ended);
    background.clear();
  }

  // The decoded part of each frame the simulated CM17A printed ("A1 ON").
  std::vector<std::string> Frames() const {
    std::vector<std::string> frames;
    std::istringstream out(ReadFile(Out()));
    static const std::regex kFrame("CM17A RF frame: (?:[0-9A-F]{2} ){5} (.*)");
    std::smatch match;
    for (std::string line; std::getline(out, line);)
      if (std::regex_search(line, match, kFrame)) frames.push_back(match[1]);
    return frames;
  }
  size_t Count(const std::string& text, const std::string& part) const {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
  bool WaitForConnections(size_t count) const {
    return WaitUntil([&] { return Count(ReadFile(Err()), "MQTT: connected to") >= count; });
  }

  // Starts `broker` and the program connected to it, and connects `client`, subscribed to
  // the results, once it has seen the program online: the program subscribes before it says
  // so, so a command published from then on reaches it.
  // `before` are settings lines before the [MQTT] section, `mqtt` more lines in it.
  void StartConnected(TestBroker& broker, TestClient& client, const std::string& before = {},
                      const std::string& mqtt = {}) {
    ASSERT_TRUE(broker.Start());
    StartProgram(before + "[MQTT]\nMQ=" + broker.Url() + "\n" + mqtt);
    ASSERT_TRUE(WaitForConnections(1)) << ReadFile(Err());
    ASSERT_TRUE(client.Connect(broker.Port()));
    client.Subscribe("vantrel/result");
    client.Subscribe("vantrel/status");
    ASSERT_TRUE(client.WaitFor("vantrel/status"));
    EXPECT_EQ(client.On("vantrel/status").back().payload, "online");
  }

  void TearDown() override {
    // A sanitizer's report in the program fails the test that started it.
    const std::string err = ReadFile(Err());
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    ProgramProcessTest::TearDown();
  }

  pid_t program = -1;
};

TEST_F(MqttBrokerTest, CommandRunsTellsItsOutcomeAndLeavesTheStateRetained) {
  TestBroker broker(root);
  TestClient client("test-client");
  ASSERT_NO_FATAL_FAILURE(StartConnected(broker, client));

  client.Publish("vantrel/command", "A1 ON", "request-1");
  ASSERT_TRUE(client.WaitFor("vantrel/result")) << ReadFile(Err());
  EXPECT_EQ(client.On("vantrel/result")[0].payload, "ok");
  EXPECT_EQ(client.On("vantrel/result")[0].correlation, "request-1");
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON"}));

  // A client that comes later finds the state retained.
  TestClient later("later-client");
  ASSERT_TRUE(later.Connect(broker.Port()));
  later.Subscribe("vantrel/A1/state");
  ASSERT_TRUE(later.WaitFor("vantrel/A1/state"));
  EXPECT_EQ(later.On("vantrel/A1/state")[0].payload, "ON");
  EXPECT_TRUE(later.On("vantrel/A1/state")[0].retain);

  // A bad command: its error, and no frame.
  client.Publish("vantrel/command", "A17 ON", "request-2");
  ASSERT_TRUE(client.WaitFor("vantrel/result", 2));
  const TestClient::Received bad = client.On("vantrel/result")[1];
  EXPECT_EQ(bad.correlation, "request-2");
  EXPECT_NE(bad.payload.find("Invalid Device Code [1-16]: 17"), std::string::npos) << bad.payload;
  EXPECT_EQ(Frames().size(), 1u);

  // A unit's set topic, and the state of a frame sent by a later copy's hand-over.
  client.Subscribe("vantrel/+/state");
  client.Publish("vantrel/b2/set", "ON", "request-3");
  ASSERT_TRUE(client.WaitFor("vantrel/result", 3));
  EXPECT_EQ(client.On("vantrel/result")[2].payload, "ok");
  Run handed = RunToEnd({"simple", "A1", "OFF"});
  EXPECT_EQ(handed.status, 0) << handed.err;
  ASSERT_TRUE(WaitUntil([&] {
    const auto states = client.On("vantrel/A1/state");
    return !states.empty() && states.back().payload == "OFF";
  }));
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON", "B2 ON", "A1 OFF"}));

  // Stopping the program leaves "offline".
  StopProgram();
  ASSERT_TRUE(WaitUntil([&] {
    const auto statuses = client.On("vantrel/status");
    return statuses.back().payload == "offline";
  }));
}

TEST_F(MqttBrokerTest, DiscoveryAnnouncesGroupsAndUnitsAndRemovesADeletedGroup) {
  TestBroker broker(root);
  ASSERT_TRUE(broker.Start());
  StartProgram("[GROUPS]\n1. Den: A1 A2\n2. Porch Lights: B3\n[MQTT]\nMQ=" + broker.Url() +
               "\nMQL=C4\n");
  TestClient client("test-client");
  ASSERT_TRUE(client.Connect(broker.Port()));
  client.Subscribe("homeassistant/#");
  const std::string base = "homeassistant/light/vantrel/";
  const std::vector<std::string> lights = {"group_den", "group_porch_lights", "a1", "a2", "b3",
                                           "c4"};
  for (const std::string& object : lights)
    ASSERT_TRUE(client.WaitFor(base + object + "/config")) << object << "\n" << ReadFile(Err());
  ASSERT_TRUE(client.WaitFor("homeassistant/binary_sensor/vantrel/internet/config"));

  for (const TestClient::Received& message : client.Messages()) {
    EXPECT_TRUE(message.retain) << message.topic;
    QJsonParseError error{};
    const QJsonObject config =
        QJsonDocument::fromJson(QByteArray::fromStdString(message.payload), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << message.payload;
    for (const char* key : {"name", "unique_id", "availability_topic", "payload_on", "payload_off"})
      EXPECT_TRUE(config.contains(key)) << message.topic << " lacks " << key;
    const QJsonObject device = config.value("device").toObject();
    for (const char* key : {"identifiers", "name", "manufacturer", "model"})
      EXPECT_TRUE(device.contains(key)) << message.topic << " lacks device " << key;
    const bool light = message.topic.find("/light/") != std::string::npos;
    EXPECT_TRUE(config.contains(light ? "command_topic" : "state_topic")) << message.topic;
  }
  const std::string den = client.On(base + "group_den/config")[0].payload;
  EXPECT_NE(den.find("\"command_topic\":\"vantrel/den/set\""), std::string::npos) << den;

  // A group set turns into the group's command.
  client.Subscribe("vantrel/result");
  client.Publish("vantrel/porch_lights/set", "ON");
  ASSERT_TRUE(client.WaitFor("vantrel/result"));
  EXPECT_EQ(client.On("vantrel/result")[0].payload, "ok");
  EXPECT_EQ(Frames(), (std::vector<std::string>{"B3 ON"}));

  // A later copy reads a settings file with other groups: Den goes, with its units.
  const fs::path other = root / "other.ini";
  std::ofstream(other) << "[GROUPS]\n1. Porch Lights: B3\n";
  const Run handed = RunToEnd({"<" + other.string()});
  EXPECT_EQ(handed.status, 0) << handed.err;
  for (const std::string object : {"group_den", "a1", "a2"}) {
    ASSERT_TRUE(client.WaitFor(base + object + "/config", 2)) << object;
    EXPECT_EQ(client.On(base + object + "/config").back().payload, "") << object;
  }
  EXPECT_EQ(client.On(base + "c4/config").size(), 1u);
}

TEST_F(MqttBrokerTest, ReconnectsAfterTheBrokerRestartsAndAnnouncesItselfAgain) {
  TestBroker broker(root);
  ASSERT_TRUE(broker.Start());
  StartProgram("[GROUPS]\n1. Den: A1\n[MQTT]\nMQ=" + broker.Url() + "\n");
  ASSERT_TRUE(WaitForConnections(1)) << ReadFile(Err());

  broker.Kill();
  ASSERT_TRUE(WaitUntil([&] {
    return ReadFile(Err()).find("lost the connection") != std::string::npos;
  })) << ReadFile(Err());
  ASSERT_TRUE(broker.Start());
  ASSERT_TRUE(WaitForConnections(2)) << ReadFile(Err());
  // One line per change, not one per attempt.
  const std::string err = ReadFile(Err());
  EXPECT_EQ(Count(err, "lost the connection"), 1u) << err;
  EXPECT_EQ(Count(err, "MQTT:"), 4u) << err;  // connecting, connected, lost, connected

  // The new broker has no retained messages of its own: all came from the program again.
  TestClient client("test-client");
  ASSERT_TRUE(client.Connect(broker.Port()));
  client.Subscribe("homeassistant/light/vantrel/group_den/config");
  client.Subscribe("vantrel/status");
  client.Subscribe("vantrel/result");
  ASSERT_TRUE(client.WaitFor("homeassistant/light/vantrel/group_den/config"));
  ASSERT_TRUE(client.WaitFor("vantrel/status"));
  EXPECT_EQ(client.On("vantrel/status")[0].payload, "online");
  client.Publish("vantrel/command", "Den ON");
  ASSERT_TRUE(client.WaitFor("vantrel/result"));
  EXPECT_EQ(client.On("vantrel/result")[0].payload, "ok");
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON"}));
}

TEST_F(MqttBrokerTest, BurstOfCommandsRunsWholeAndInOrder) {
  TestBroker broker(root);
  TestClient client("test-client");
  ASSERT_NO_FATAL_FAILURE(StartConnected(broker, client));
  client.Publish("vantrel/command", "DELAY 1", "ready");
  ASSERT_TRUE(client.WaitFor("vantrel/result"));

  constexpr int kBurst = 1000;
  std::vector<std::string> expected;
  for (int i = 0; i < kBurst; ++i) {
    const std::string command = std::string(1, static_cast<char>('A' + (i / 16) % 16)) +
                                std::to_string(i % 16 + 1) + ((i / 256) % 2 == 0 ? " ON" : " OFF");
    expected.push_back(command);
    client.Publish("vantrel/command", command, std::to_string(i));
  }
  ASSERT_TRUE(client.WaitFor("vantrel/result", kBurst + 1))
      << client.On("vantrel/result").size() << " results\n"
      << ReadFile(Err());
  const std::vector<TestClient::Received> results = client.On("vantrel/result");
  for (int i = 0; i < kBurst; ++i) {
    EXPECT_EQ(results[static_cast<size_t>(i) + 1].correlation, std::to_string(i));
    EXPECT_EQ(results[static_cast<size_t>(i) + 1].payload, "ok");
  }
  EXPECT_EQ(Frames(), expected);
}

TEST_F(MqttBrokerTest, ConnectsWithUserAndPasswordAndStopsAtAWrongOne) {
  TestBroker broker(root, {{"bob", "right-pass"}});
  ASSERT_TRUE(broker.Start());
  StartProgram("[MQTT]\nMQ=" + broker.Url() + "\nMQU=bob\nMQP=right-pass\n");
  ASSERT_TRUE(WaitForConnections(1)) << ReadFile(Err());
  TestClient client("test-client");
  ASSERT_TRUE(client.Connect(broker.Port(), "bob", "right-pass"));
  client.Subscribe("vantrel/result");
  // The program subscribes before it says it is online.
  client.Subscribe("vantrel/status");
  ASSERT_TRUE(client.WaitFor("vantrel/status"));
  client.Publish("vantrel/command", "A3 ON");
  ASSERT_TRUE(client.WaitFor("vantrel/result"));
  EXPECT_EQ(client.On("vantrel/result")[0].payload, "ok");

  // A wrong password handed over: one clear line, and no further attempt.
  Run handed = RunToEnd({"MQP=wrong-pass"});
  EXPECT_EQ(handed.status, 0) << handed.err;
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(Err()).find("refused") != std::string::npos; }))
      << ReadFile(Err());
  // The client is stopped (the bridge's tests show it stays so on the virtual clock): the
  // broker sees no attempt between the refusal and the next values.
  const size_t attempts = Count(broker.Log(), "as vantrel");
  const std::string err = ReadFile(Err());
  EXPECT_EQ(Count(err, "refused"), 1u) << err;
  EXPECT_NE(err.find("refused user \"bob\""), std::string::npos) << err;
  EXPECT_NE(err.find("not retrying until MQ, MQU or MQP is given again"), std::string::npos) << err;
  EXPECT_EQ(err.find("wrong-pass"), std::string::npos) << err;

  // The right password again connects, at the first attempt since the refusal.
  handed = RunToEnd({"MQP=right-pass"});
  EXPECT_EQ(handed.status, 0) << handed.err;
  ASSERT_TRUE(WaitForConnections(2)) << ReadFile(Err());
  WaitUntil([&] { return Count(broker.Log(), "as vantrel") > attempts; });
  EXPECT_EQ(Count(broker.Log(), "as vantrel"), attempts + 1) << broker.Log();
  StopProgram();
  EXPECT_EQ(ReadFile(Home() / "vantrel_log.csv").find("pass"), std::string::npos);
}

TEST_F(MqttBrokerTest, SimpleRunNeverConnectsButKeepsTheSettings) {
  TestBroker broker(root);
  ASSERT_TRUE(broker.Start());
  Run run = RunToEnd({"--simulate=fast", "simple", "MQ=" + broker.Url(), "A1", "ON"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("MQTT"), std::string::npos) << run.err;
  EXPECT_EQ(broker.Log().find("New client"), std::string::npos) << broker.Log();
  fs::permissions(Home() / "Vantrel.ini", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(ReadFile(Home() / "Vantrel.ini").find("[MQTT]\nMQ=" + broker.Url() + "\n"),
            std::string::npos);
}

// What a stranger who can publish to the broker may do: switch, and nothing else. Each
// payload is published in turn; a refused one is refused whole, before anything of it runs.
TEST_F(MqttBrokerTest, CommandTopicRunsOnlyTheSwitchingCommands) {
  TestBroker broker(root);
  TestClient client("test-client");
  ASSERT_NO_FATAL_FAILURE(StartConnected(broker, client, "[GROUPS]\n1. Porch: B3\n"));

  const fs::path secret = root / "secret.txt";
  std::ofstream(secret) << "first line\nsecond line\n";
  const fs::path shellMark = root / "shell-ran";
  struct Case {
    std::string payload;
    std::string refused;  // the word named in the refusal; empty when the text may run
    std::vector<std::string> frames;
  };
  const std::vector<Case> cases = {
      {"A1 ON", "", {"A1 ON"}},
      {"porch off", "", {"B3 OFF"}},
      {"A2 DIM 40",
       "",
       {"A2 ON", "A DIM", "A DIM", "A DIM", "A DIM", "A DIM", "A DIM", "A DIM", "A DIM", "A DIM"}},
      {"C1,3 OFF; 1 C5", "", {"C3 OFF", "C1 OFF", "C5 ON"}},  // X10 code order
      {"A4 ON DELAY 500 A4 OFF", "", {"A4 ON", "A4 OFF"}},
      {"ALO", "", {"A ALO"}},
      {"IDP=/bin/sh", "IDP=/bin/sh", {}},
      {"IDC=-c \"touch " + shellMark.string() + "\"", "IDC=-c", {}},
      {"TID", "TID", {}},
      {"A5 ON; TID", "TID", {}},
      {"<" + secret.string() + "@2", "<" + secret.string() + "@2", {}},
      {"MQ=mqtt://127.0.0.1:1", "MQ=mqtt://127.0.0.1:1", {}},
      {"MQA=1", "MQA=1", {}},
      {"EXIT", "EXIT", {}},
      {"QUIT", "QUIT", {}},
      {"Den: A7", "Den:", {}},
      {"DB 20", "DB", {}},
      {"HD=B", "HD=B", {}},
      {"OC1", "OC1", {}},
      {"EL", "EL", {}},
      {"SD", "SD", {}},
      {"CMD=A6 ON", "CMD=A6", {}},
      {"Pos0=0, 0, 10, 10", "Pos0=0", {}},
      {"A6 ON // comment", "//", {}},
      {"WAIT 61000000", "waits of more than 60 s in all", {}},
      {"DELAY 30000 DELAY 30001", "waits of more than 60 s in all", {}},
      {std::string("A7 ON\0A8 ON", 11), "control character 0x00", {}},
  };
  std::vector<std::string> frames;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& each = cases[i];
    client.Publish("vantrel/command", each.payload, std::to_string(i), 2);
    ASSERT_TRUE(client.WaitFor("vantrel/result", i + 1)) << each.payload << "\n" << ReadFile(Err());
    const TestClient::Received result = client.On("vantrel/result")[i];
    EXPECT_EQ(result.correlation, std::to_string(i));
    EXPECT_EQ(result.payload,
              each.refused.empty() ? "ok" : "Not allowed from MQTT: " + each.refused)
        << each.payload;
    frames.insert(frames.end(), each.frames.begin(), each.frames.end());
    EXPECT_EQ(Frames(), frames) << each.payload;
  }
  EXPECT_EQ(kill(program, 0), 0) << "EXIT or QUIT ended the program";
  EXPECT_FALSE(fs::exists(shellMark));
  // The program says what it refused, once.
  ASSERT_TRUE(WaitUntil([&] {
    return ReadFile(Err()).find("Not allowed from MQTT: control") != std::string::npos;
  })) << ReadFile(Err());
  StopProgram();
  EXPECT_EQ(Count(ReadFile(Err()), "Not allowed from MQTT: control"), 1u) << ReadFile(Err());
  // Nothing of the refused texts reached the settings.
  fs::permissions(Home() / "Vantrel.ini", fs::perms::owner_read | fs::perms::owner_write);
  const std::string settings = ReadFile(Home() / "Vantrel.ini");
  for (const char* part : {"/bin/sh", "Den", "127.0.0.1:1", "MQA", "A6 ON"})
    EXPECT_EQ(settings.find(part), std::string::npos) << part << "\n" << settings;
}

TEST_F(MqttBrokerTest, WholeLanguageOnlyWhenTheLocalUserAllowsIt) {
  TestBroker broker(root);
  TestClient client("test-client");
  ASSERT_NO_FATAL_FAILURE(StartConnected(broker, client, {}, "MQA=1\n"));

  client.Publish("vantrel/command", "Den: A7; DB 20");
  ASSERT_TRUE(client.WaitFor("vantrel/result"));
  EXPECT_EQ(client.On("vantrel/result")[0].payload, "ok");
  // Not even then may MQTT change its own rights.
  client.Publish("vantrel/command", "MQA=0");
  ASSERT_TRUE(client.WaitFor("vantrel/result", 2));
  EXPECT_EQ(client.On("vantrel/result")[1].payload, "Not allowed from MQTT: MQA");

  // A later copy of the local user narrows it again.
  const Run handed = RunToEnd({"MQA=0"});
  EXPECT_EQ(handed.status, 0) << handed.err;
  client.Publish("vantrel/command", "DB 30");
  ASSERT_TRUE(client.WaitFor("vantrel/result", 3));
  EXPECT_EQ(client.On("vantrel/result")[2].payload, "Not allowed from MQTT: DB");
  StopProgram();
  fs::permissions(Home() / "Vantrel.ini", fs::perms::owner_read | fs::perms::owner_write);
  const std::string settings = ReadFile(Home() / "Vantrel.ini");
  EXPECT_NE(settings.find("Den: A7"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("MQA"), std::string::npos) << settings;
}

// A retained command would run at every start and reconnection; a large payload must not
// cost the program its memory. Neither reaches the command worker.
TEST_F(MqttBrokerTest, RetainedAndOversizedCommandsNeverRun) {
  TestBroker broker(root);
  ASSERT_TRUE(broker.Start());
  TestClient client("test-client");
  ASSERT_TRUE(client.Connect(broker.Port()));
  client.Publish("vantrel/command", "EXIT", {}, 1, true);
  client.Publish("vantrel/a3/set", "ON", {}, 1, true);
  client.Subscribe("vantrel/command");
  ASSERT_TRUE(client.WaitFor("vantrel/command"));  // the broker holds it
  StartProgram("[MQTT]\nMQ=" + broker.Url() + "\n");
  ASSERT_TRUE(WaitForConnections(1)) << ReadFile(Err());
  client.Subscribe("vantrel/result");
  client.Subscribe("vantrel/status");
  ASSERT_TRUE(client.WaitFor("vantrel/status"));

  const std::string large(4 * 1024 * 1024, 'A');
  for (int i = 0; i < 3; ++i)
    client.Publish("vantrel/command", large, "large");
  client.Publish("vantrel/command", "A1 ON", "small");
  ASSERT_TRUE(client.WaitFor("vantrel/result")) << ReadFile(Err());
  // The large ones were never sent to the program: the first result is the small one's.
  EXPECT_EQ(client.On("vantrel/result")[0].correlation, "small");
  EXPECT_EQ(client.On("vantrel/result")[0].payload, "ok");
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON"}));
  EXPECT_EQ(kill(program, 0), 0) << "a retained EXIT ended the program";

  // One published retained while the program is connected is not run either, and its
  // publisher hears why.
  client.Publish("vantrel/command", "A2 ON", "retained", 1, true);
  ASSERT_TRUE(client.WaitFor("vantrel/result", 2));
  EXPECT_EQ(client.On("vantrel/result")[1].payload,
            "Retained Command Not Run: Publish Commands without Retain");
  EXPECT_EQ(Frames(), (std::vector<std::string>{"A1 ON"}));
}

}  // namespace
}  // namespace vantrel::testing
