// The host program with the configuration files of a bundle in debug mode:
// "PolicyFileLog=1" in its user file writes the policy-file decisions of
// remote content (a movie loaded from nginx that reads from another host
// name of the server) to "policyfiles.txt" in the logs folder; without the
// key no such file is written, and the decision is the same. The file
// switches of its system file refuse such a movie's file operations.
#include "nginx_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>


using namespace qelnettest;

namespace {

int run(const std::string& dir, const std::string& command) {
    std::string line = "cd '" + dir + "' && " + command + " > out.txt 2> err.txt";
    return std::system(line.c_str());
}

// A debug-mode bundle in `dir` whose root (PolicyParent) loads `child` from
// the nginx peer on `port`; its URL goes into the bundle's "peer.txt".
void makeBundle(const std::string& dir, const std::string& child, int port) {
    put(dir + "/PolicyParent.swf", slurp(std::string(NET_MOVIES) + "/PolicyParent.swf"));
    put(dir + "/application.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<application xmlns=\"http://ns.vexli.com/qel/application/2.7\">\n"
        "  <id>com.vexli.qel.PolicyLog</id>\n  <versionNumber>1.0</versionNumber>\n"
        "  <initialWindow><content>PolicyParent.swf</content></initialWindow>\n"
        "  <iPhone><InfoAdditions><![CDATA[<key>DebugMode</key><true/>]]></InfoAdditions></iPhone>\n"
        "</application>\n");
    ASSERT_EQ(run(dir, "'" + std::string(QELPACK_PATH) + "' application.xml App.bundle"), 0) << slurp(dir + "/err.txt");
    put(dir + "/App.bundle/peer.txt", "http://127.0.0.1:" + std::to_string(port) + "/" + child);
}

// A fresh folder whose "web" folder, for nginx to serve, holds `movie` of
// the network movies; empty when it cannot be made.
std::string servedFolder(std::string tmpl, const std::string& movie) {
    std::string dir = mkdtemp(tmpl.data());
    if (mkdir((dir + "/web").c_str(), 0700) != 0)
        return "";
    put(dir + "/web/" + movie, slurp(std::string(NET_MOVIES) + "/" + movie));
    return dir;
}

// qel running a bundle until its content traces "done".
std::string qelUntilDone() {
    return "'" + std::string(QEL_PATH) + "' --clock real --seconds 60 --end-on-trace done --trace ";
}

TEST(HostPolicyLogTest, PolicyFileLogWritesPolicyfilesTxt) {
    const std::string dir = servedFolder("/tmp/qelhostlogXXXXXX", "PolicyChild.swf");
    ASSERT_FALSE(dir.empty());
    const std::string web = dir + "/web";
    put(web + "/data.txt", "payload");
    put(web + "/crossdomain.xml", "<cross-domain-policy><allow-access-from domain=\"127.0.0.1\"/></cross-domain-policy>");
    NginxPeer nginx(web, false);
    ASSERT_GT(nginx.port(), 0);
    const std::string port = std::to_string(nginx.port());
    ASSERT_NO_FATAL_FAILURE(makeBundle(dir, "PolicyChild.swf", nginx.port()));

    const std::string qel = qelUntilDone();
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

// A URL stream of remote content that the server's (missing) policy file
// refuses: "httpStatus" 0 and then "securityError", 2048 for the data, 2170
// when the request carries a header of its own; a local file's load throws
// the sandbox's refusal.
TEST(HostPolicyLogTest, RefusedStreamsEndInStatusThenSecurityError) {
    const std::string dir = servedFolder("/tmp/qelhostrefusedXXXXXX", "RefusedStream.swf");
    ASSERT_FALSE(dir.empty());
    put(dir + "/web/data.txt", "payload");
    NginxPeer nginx(dir + "/web", false);
    ASSERT_GT(nginx.port(), 0);
    ASSERT_NO_FATAL_FAILURE(makeBundle(dir, "RefusedStream.swf", nginx.port()));
    EXPECT_EQ(run(dir, qelUntilDone() + "App.bundle"), 0) << slurp(dir + "/err.txt");
    EXPECT_EQ(slurp(dir + "/out.txt"),
              "plain: httpStatus 0\n"
              "plain: securityError 2048 Error #2048: Security sandbox violation: <movie> cannot load data from <data>.\n"
              "header: httpStatus 0\n"
              "header: securityError 2170 Error #2170: Security sandbox violation: <movie> cannot send HTTP headers to "
              "<data>.\n"
              "file: SecurityError 2148\n"
              "done\n")
        << slurp(dir + "/err.txt");
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
}

// The administrator switches of the system file ("qzs.cfg") through qel: the
// root is application content, which they never govern, so its child, a
// movie loaded from nginx (remote content), tries each file operation.
// Without user input the dialogs are refused for that (2176) where no
// switch refuses them first (2086).
TEST(HostPolicyLogTest, FileReferenceSwitchesGovernALoadedRemoteMovie) {
    const std::string dir = servedFolder("/tmp/qelhostfileXXXXXX", "FileRules.swf");
    ASSERT_FALSE(dir.empty());
    NginxPeer nginx(dir + "/web", false);
    ASSERT_GT(nginx.port(), 0);
    ASSERT_NO_FATAL_FAILURE(makeBundle(dir, "FileRules.swf", nginx.port()));
    struct Case {
        const char* what;
        const char* system;
        const char* trace;
    } cases[] = {
        {"no switch", "", "browse 2176\ndownload 2176\nsave 2176\nload 2037\nupload 2037\nlist 2176\n"},
        {"local file reads off", "LocalFileReadDisable=1\n",
         "browse 2086\ndownload 2086\nsave 2086\nload 2086\nupload 2086\nlist 2086\n"},
        {"uploads off", "FileUploadDisable=1\n",
         "browse 2086\ndownload 2176\nsave 2176\nload 2086\nupload 2086\nlist 2086\n"},
        {"uploads off but for the child's host", "FileUploadDisable=1\nFileUploadEnabledDomain=127.0.0.1\n",
         "browse 2176\ndownload 2176\nsave 2176\nload 2086\nupload 2037\nlist 2176\n"},
        {"downloads off", "FileDownloadDisable=1\n",
         "browse 2176\ndownload 2086\nsave 2086\nload 2037\nupload 2037\nlist 2176\n"},
    };
    const std::string qel = qelUntilDone();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(dir + "/App.bundle/qzs.cfg", c.system);
        EXPECT_EQ(run(dir, qel + "App.bundle"), 0) << slurp(dir + "/err.txt");
        EXPECT_EQ(slurp(dir + "/out.txt"), std::string(c.trace) + "done\n") << slurp(dir + "/err.txt");
    }
    std::string cmd = "rm -rf '" + dir + "'";
    (void)std::system(cmd.c_str());
}

} // namespace
