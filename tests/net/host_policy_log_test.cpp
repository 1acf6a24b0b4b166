// The host program with the configuration files of a bundle in debug mode:
// "PolicyFileLog=1" in its user file writes the policy-file decisions of
// remote content (a movie loaded from nginx that reads from another host
// name of the server) to "policyfiles.txt" in the logs folder; without the
// key no such file is written, and the decision is the same.
#include "nginx_peer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace qelnettest;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

int run(const std::string& dir, const std::string& command) {
    std::string line = "cd '" + dir + "' && " + command + " > out.txt 2> err.txt";
    return std::system(line.c_str());
}

TEST(HostPolicyLogTest, PolicyFileLogWritesPolicyfilesTxt) {
    char tmpl[] = "/tmp/qelhostlogXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string web = dir + "/web";
    ASSERT_EQ(mkdir(web.c_str(), 0700), 0);
    put(web + "/PolicyChild.swf", slurp(std::string(NET_MOVIES) + "/PolicyChild.swf"));
    put(web + "/data.txt", "payload");
    put(web + "/crossdomain.xml", "<cross-domain-policy><allow-access-from domain=\"127.0.0.1\"/></cross-domain-policy>");
    NginxPeer nginx(web, false);
    ASSERT_GT(nginx.port(), 0);
    const std::string port = std::to_string(nginx.port());

    put(dir + "/PolicyParent.swf", slurp(std::string(NET_MOVIES) + "/PolicyParent.swf"));
    put(dir + "/application.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<application xmlns=\"http://ns.vexli.com/qel/application/2.7\">\n"
        "  <id>com.vexli.qel.PolicyLog</id>\n  <versionNumber>1.0</versionNumber>\n"
        "  <initialWindow><content>PolicyParent.swf</content></initialWindow>\n"
        "  <iPhone><InfoAdditions><![CDATA[<key>DebugMode</key><true/>]]></InfoAdditions></iPhone>\n"
        "</application>\n");
    ASSERT_EQ(run(dir, "'" + std::string(QELPACK_PATH) + "' application.xml App.bundle"), 0) << slurp(dir + "/err.txt");
    put(dir + "/App.bundle/peer.txt", "http://127.0.0.1:" + port + "/");

    const std::string qel = "'" + std::string(QEL_PATH) + "' --clock real --seconds 60 --end-on-trace done --trace ";
    struct Case {
        const char* what;
        const char* userFile;
        const char* logs;
        bool logged;
    } cases[] = {
        {"the user file asks for the log", "PolicyFileLog=1\n", "logs", true},
        {"it does not", "TraceOutputFileEnable=0\n", "quiet-logs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(dir + "/App.bundle/qz.cfg", c.userFile);
        EXPECT_EQ(run(dir, qel + "--log-dir " + c.logs + " App.bundle"), 0) << slurp(dir + "/err.txt");
        EXPECT_EQ(slurp(dir + "/out.txt"), "child: payload\ndone\n") << slurp(dir + "/err.txt");
        std::string log = slurp(dir + "/" + c.logs + "/policyfiles.txt");
        if (c.logged) {
            EXPECT_NE(log.find("http://localhost:" + port + "/crossdomain.xml"), std::string::npos) << log;
            EXPECT_NE(log.find("http://localhost:" + port + "/data.txt"), std::string::npos) << log;
        } else {
            EXPECT_EQ(access((dir + "/" + c.logs + "/policyfiles.txt").c_str(), F_OK), -1) << log;
        }
    }
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
}

} // namespace
