// What a store keeps and gives back, in SQLite and, where it is installed, in a PostgreSQL server of the test's own.
#include <gmock/gmock.h>

#include <sstream>

#include "DatabaseServer.h"
#include "Failure.h"
#include "IFleetStore.h"
#include "Json.h"
#include "PostgresConnection.h"
#include "ReadFile.h"
#include "SqlFleetStore.h"
#include "SqliteConnection.h"
#include "Workplace.h"

namespace qxlt {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Arrival = RunNumbers::Arrival;

const std::string kBoot(32, 'b');
const std::string kRun(16, 'c');
constexpr std::uint64_t kNow = 1795341600000000000;  // 2026-11-22T10:00:00Z

FleetEvent EventOf(const std::string& device, std::uint64_t number, const std::string& value = "85",
                   const std::string& call = "{\"duration\":2000}") {
    FleetEvent event{};
    event.origin = {device, kBoot, kRun};
    event.number = number;
    event.id = device + ":" + kBoot + ":" + kRun + ":" + std::to_string(number);
    event.time = kNow + number * 1000000000;
    event.event = "VOLUME";
    event.value = value;
    event.call = Shared(JsonObject::parse(call));
    event.duration = number * 1000;
    return event;
}

FleetStatus StatusOf(const std::string& device, std::uint64_t taken, DeviceState state = DeviceState::Running) {
    FleetStatus status{};
    status.origin = {device, kBoot, kRun};
    status.state = state;
    status.taken = taken;
    status.time = kNow;
    status.health = "{\"uptime\":5}";
    return status;
}

// The statements of docs/fleet.md, each without its semicolon.
std::vector<std::string> Questions() {
    const std::string page = ReadFile(QXLT_SOURCE_DIR "/docs/fleet.md");
    std::vector<std::string> questions;
    for (std::size_t at = page.find("```sql"); at != std::string::npos; at = page.find("```sql", at)) {
        std::istringstream block(
            page.substr(page.find('\n', at) + 1, page.find("```", at + 3) - page.find('\n', at) - 1));
        std::string question;
        for (std::string line; std::getline(block, line);) {
            question += line + "\n";
            const std::size_t end = question.find(';');
            if (end == std::string::npos) continue;
            questions.push_back(question.erase(end, 1));
            question.clear();
        }
        at += 3;
    }
    return questions;
}

// The same tests for each database.
class FleetStore : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!IsServer()) return;
        m_server = DatabaseServer::Start();
        if (m_server == nullptr) GTEST_SKIP() << "PostgreSQL is not installed";
    }

    bool IsServer() const { return std::string(GetParam()) == "postgresql"; }
    std::string Place() const { return IsServer() ? m_server->Address() : m_place.At("store.sqlite"); }

    std::unique_ptr<ISqlConnection> Connection() const {
        if (IsServer()) return std::make_unique<PostgresConnection>(Place());
        return std::make_unique<SqliteConnection>(Place());
    }

    std::vector<std::string> Ask(const std::string& question) const {
        std::vector<std::string> answers;
        for (const ISqlConnection::Row& row : Connection()->Run(question)) {
            std::string text;
            for (const auto& cell : row) text += (text.empty() ? "" : "|") + cell.value_or("null");
            answers.push_back(text);
        }
        return answers;
    }

    // Takes all of it, and keeps it.
    static std::size_t Keep(IFleetStore& store, FleetAccount& account, const std::vector<FleetEvent>& events) {
        FleetBatch batch{kNow, {}, {}};
        for (const FleetEvent& event : events) {
            if (account.Take(event, {}) != Arrival::Double) batch.events.push_back(&event);
        }
        batch.devices = account.Changed();
        const std::size_t refused = store.Write(batch);
        account.Saved();
        return refused;
    }

    static FleetAccount Account(IFleetStore& store) {
        return FleetAccount({}, [&store](const std::string& device) { return store.Load(device); });
    }

    const Workplace m_place;
    std::unique_ptr<DatabaseServer> m_server;
};

TEST_P(FleetStore, KeepsEventsOnce) {
    const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
    const FleetEvent first = EventOf("a", 1);
    const FleetEvent second = EventOf("a", 2, "it's \"86\"");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(store->Write({kNow, {&first, &second}, {}}), 0u);
    EXPECT_THAT(Ask("SELECT device, id, event, value, duration FROM events ORDER BY time"),
                ElementsAre("a|" + first.id + "|VOLUME|85|1000", "a|" + second.id + "|VOLUME|it's \"86\"|2000"));
    EXPECT_THAT(Ask("SELECT call ->> 'duration' FROM events WHERE value = '85'"), ElementsAre("2000"));
    EXPECT_THAT(Ask("SELECT count(*) FROM events WHERE time = '2026-11-22T10:00:01.000000000Z'"), ElementsAre("1"));
}

TEST_P(FleetStore, KeepsWhatIsNotKnownAsNull) {
    const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
    FleetEvent event = EventOf("a", 1);
    event.time.reset();
    event.duration.reset();
    event.call = Shared(JsonObject());
    store->Write({kNow, {&event}, {}});
    EXPECT_THAT(Ask("SELECT time, duration, call FROM events"), ElementsAre("null|null|null"));
}

TEST_P(FleetStore, KeepsTextsOfAnyBytes) {
    const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
    const FleetEvent event =
        EventOf("a", 1, std::string("x\0\xff", 3), R"({"a\u0000":"\u0000\\u0000","b":[["\u0000"]]})");
    EXPECT_EQ(store->Write({kNow, {&event}, {}}), 0u);
    EXPECT_THAT(Ask("SELECT value FROM events"), ElementsAre("x\xEF\xBF\xBD\xEF\xBF\xBD"));
    EXPECT_THAT(Ask("SELECT call ->> 'a\xEF\xBF\xBD' FROM events"), ElementsAre("\xEF\xBF\xBD\\u0000"));
}

TEST_P(FleetStore, GoesOnFromTheAccountThatItKept) {
    {
        const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
        FleetAccount account = Account(*store);
        account.Take(StatusOf("a", 0), {});
        FleetStatus status = StatusOf("a", 8);
        status.waiting = 1;
        status.drops = {{kBoot, kRun, {6, 6}}};
        account.Take(status, {});
        Keep(*store, account, {EventOf("a", 2), EventOf("a", 3)});
        EXPECT_EQ(account.Totals().missing, 4u);
    }
    const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
    FleetAccount account = Account(*store);
    EXPECT_EQ(account.Take(EventOf("a", 3), {}), Arrival::Double);
    EXPECT_EQ(account.Totals().missing, 4u);
    EXPECT_EQ(account.Totals().dropped, 1u);
    // The state is no news.
    EXPECT_TRUE(account.Take(StatusOf("a", 8), {}).empty());
    EXPECT_THAT(Ask("SELECT first, last, state FROM gaps ORDER BY first"),
                ElementsAre("1|1|late", "4|5|late", "6|6|dropped", "7|7|late"));
    Keep(*store, account, {EventOf("a", 4)});
    EXPECT_THAT(Ask("SELECT first, last, state FROM gaps ORDER BY first"),
                ElementsAre("1|1|late", "5|5|late", "6|6|dropped", "7|7|late", "8|8|late"));
    EXPECT_THAT(Ask("SELECT device, state, taken, missing, health ->> 'uptime' FROM devices"),
                ElementsAre("a|running|8|4|5"));
}

TEST_P(FleetStore, KeepsTheHealthThatADeviceToldLast) {
    const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
    FleetAccount account = Account(*store);
    account.Take(StatusOf("a", 0), {});
    Keep(*store, account, {});
    EXPECT_EQ(account.Devices().front()->status->health, "");
    Keep(*store, account, {EventOf("a", 1)});
    EXPECT_THAT(Ask("SELECT health ->> 'uptime' FROM devices"), ElementsAre("5"));
}

TEST_P(FleetStore, KeepsTheAccountsOfReceiversApart) {
    const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
    FleetAccount account = Account(*store);
    Keep(*store, account, {EventOf("a", 1)});
    EXPECT_TRUE(store->Load("a"));
    EXPECT_FALSE(store->Load("b"));
    EXPECT_FALSE(OpenFleetStore(Place(), "there")->Load("a"));
}

TEST_P(FleetStore, WritesNothingOfWhatFails) {
    const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
    Connection()->Run("DROP TABLE runs");
    FleetAccount account({});
    EXPECT_THROW(Keep(*store, account, {EventOf("a", 1)}), StoreAway);
    EXPECT_THAT(Ask("SELECT count(*) FROM events"), ElementsAre("0"));
}

// A rule of the user's own on the table stands for whatever a database does not take.
TEST_P(FleetStore, LeavesOutTheEventsThatTheDatabaseRefuses) {
    const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
    Connection()->Run("CREATE UNIQUE INDEX own ON events(value)");
    FleetAccount account({});
    EXPECT_EQ(Keep(*store, account, {EventOf("a", 1, "x"), EventOf("a", 2, "x"), EventOf("a", 3, "y")}), 1u);
    EXPECT_THAT(Ask("SELECT value FROM events ORDER BY value"), ElementsAre("x", "y"));
    EXPECT_THAT(Ask("SELECT next FROM runs"), ElementsAre("4"));
}

TEST_P(FleetStore, RefusesTablesOfAVersionThatItDoesNotKnow) {
    OpenFleetStore(Place(), "here");
    OpenFleetStore(Place(), "here");
    Connection()->Run("UPDATE fleet SET version = 2");
    try {
        OpenFleetStore(Place(), "here");
        ADD_FAILURE() << "it was opened";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Status(), kCannotStart);
        EXPECT_THAT(failure.what(), HasSubstr("its tables have version 2, and this program knows 1"));
    }
}

// Each of them by an index: none reads all events.
TEST_P(FleetStore, AnswersTheQuestionsOfTheGuide) {
    const std::unique_ptr<IFleetStore> store = OpenFleetStore(Place(), "here");
    std::size_t asked = 0;
    for (std::string question : Questions()) {
        const bool isForServer = question.find("-- PostgreSQL") != std::string::npos;
        const bool isForFile = question.find("-- SQLite") != std::string::npos;
        if (IsServer() ? isForFile : isForServer) continue;
        if (IsServer() && question.find("strftime") != std::string::npos) {
            const std::size_t begin = question.find("strftime");
            question.replace(begin, question.find(')', begin) + 1 - begin, "now() - interval '1 hour'");
        }
        ++asked;
        EXPECT_THAT(Ask(question), testing::IsEmpty()) << question;
        if (IsServer()) continue;
        for (const ISqlConnection::Row& row : Connection()->Run("EXPLAIN QUERY PLAN " + question)) {
            EXPECT_THAT(row.back().value_or(""), testing::Not(testing::MatchesRegex("SCAN events"))) << question;
        }
    }
    EXPECT_EQ(asked, 6u);
}

INSTANTIATE_TEST_SUITE_P(Databases, FleetStore, testing::Values("sqlite", "postgresql"),
                         [](const auto& test) { return std::string(test.param); });

TEST(FleetStoreFile, MustBeOneOfItsOwn) {
    const Workplace place;
    EXPECT_THROW(OpenFleetStore(place.Write("text", "This is no database, and long enough to be read as one."), "x"),
                 Failure);
    EXPECT_THROW(OpenFleetStore(place.At("none/store"), "x"), Failure);
    SqliteConnection(place.At("other")).Run("CREATE TABLE outbox(message TEXT)", {});
    try {
        OpenFleetStore(place.At("other"), "x");
        ADD_FAILURE() << "it was opened";
    } catch (const Failure& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("other: it holds tables of something else"));
    }
}

TEST(FleetStoreServer, HasAnAddressWithoutAPassword) {
    for (const char* const address : {"postgresql://u:secret@host/db", "postgresql://host/db?password=secret"}) {
        try {
            OpenFleetStore(address, "x");
            ADD_FAILURE() << address;
        } catch (const Failure& failure) {
            EXPECT_THAT(failure.what(), testing::Not(HasSubstr("secret")));
            EXPECT_THAT(failure.what(), HasSubstr("~/.pgpass"));
        }
    }
    EXPECT_THROW(OpenFleetStore("postgresql://host:port:/x", "x"), Failure);
}

TEST(FleetStoreServer, SaysWhyItCannotBeReached) {
    const Workplace place;
    try {
        OpenFleetStore("postgresql:///db?host=" + place.Path(), "x");
        ADD_FAILURE() << "it was opened";
    } catch (const Failure& failure) {
        EXPECT_THAT(failure.what(), HasSubstr(place.Path()));
    }
}

}  // namespace
}  // namespace qxlt
