#include "BrokerAddress.h"

#include <gmock/gmock.h>

#include <vector>

#include "Failure.h"

namespace qxlt {
namespace {

using testing::HasSubstr;
using testing::Not;

struct Good {
    const char* text;
    const char* user;
    const char* host;
    int port;
    const char* prefix;
    const char* shown;
};

TEST(BrokerAddress, ReadsItsParts) {
    const std::vector<Good> rows = {
        {"mqtt://broker/plant", "", "broker", 1883, "plant", "mqtt://broker:1883/plant"},
        {"mqtts://broker/plant", "", "broker", 8883, "plant", "mqtts://broker:8883/plant"},
        {"mqtt://ann@broker:2000/plant/line-1", "ann", "broker", 2000, "plant/line-1",
         "mqtt://broker:2000/plant/line-1"},
        {"mqtts://[::1]:1/p", "", "::1", 1, "p", "mqtts://[::1]:1/p"},
        {"mqtt://10.0.0.1:65535/a.b", "", "10.0.0.1", 65535, "a.b", "mqtt://10.0.0.1:65535/a.b"},
        {"mqtt://[fe80::1%eth0]/p", "", "fe80::1%eth0", 1883, "p", "mqtt://[fe80::1%eth0]:1883/p"},
        {"mqtt://h/a@b", "", "h", 1883, "a@b", "mqtt://h:1883/a@b"},
    };
    for (const Good& row : rows) {
        const BrokerAddress address = ReadBrokerAddress(row.text);
        EXPECT_EQ(address.isSecure, std::string(row.text).rfind("mqtts", 0) == 0) << row.text;
        EXPECT_EQ(address.user, row.user) << row.text;
        EXPECT_EQ(address.host, row.host) << row.text;
        EXPECT_EQ(address.port, row.port) << row.text;
        EXPECT_EQ(address.prefix, row.prefix) << row.text;
        EXPECT_EQ(BrokerText(address), row.shown);
    }
}

std::string ProblemOf(const std::string& text) {
    try {
        ReadBrokerAddress(text);
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Status(), kCannotStart) << text;
        return failure.what();
    }
    return "none";
}

TEST(BrokerAddress, SaysWhatIsWrong) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "neither"},
        {"http://h/p", "neither mqtt:// nor mqtts://"},
        {"mqtt:h/p", "neither"},
        {"mqtt://", "no host"},
        {"mqtt:///p", "no host"},
        {"mqtt://u@/p", "no host"},
        {"mqtt://a b/p", "no name of one"},
        {"mqtt://" + std::string(254, 'a') + "/p", "no name of one"},
        {"mqtt://[::1/p", "without ]"},
        {"mqtt://[]/p", "without ]"},
        {"mqtt://[::1]1883/p", "without ]"},
        {"mqtt://h:/p", "port is no number"},
        {"mqtt://h:0/p", "port is no number"},
        {"mqtt://h:65536/p", "port is no number"},
        {"mqtt://h:12a/p", "port is no number"},
        {"mqtt://h", "no prefix"},
        {"mqtt://h/", "no prefix"},
        {"mqtt://h//p", "is empty"},
        {"mqtt://h/p/", "is empty"},
        {"mqtt://h/p//q", "is empty"},
        {"mqtt://h/+", "wildcard"},
        {"mqtt://h/p/#", "wildcard"},
        {"mqtt://h/$SYS", "begins with $"},
        {"mqtt://h/a b", "no text"},
        {"mqtt://h/\xff", "no text"},
        {"mqtt://h/" + std::string(257, 'a'), "more than 256"},
    };
    for (const auto& [text, problem] : rows) EXPECT_THAT(ProblemOf(text), HasSubstr(problem)) << text;
    EXPECT_EQ(ProblemOf("mqtt://h/" + std::string(256, 'a')), "none");
    EXPECT_EQ(ProblemOf("mqtt://" + std::string(253, 'a') + "/p"), "none");
}

TEST(BrokerAddress, APasswordIsNotShown) {
    const std::string problem = ProblemOf("mqtt://ann:secret@broker/plant");
    EXPECT_THAT(problem, HasSubstr("--credentials"));
    EXPECT_THAT(problem, Not(HasSubstr("secret")));
}

}  // namespace
}  // namespace qxlt
