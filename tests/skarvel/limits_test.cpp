// Hostile programs run by the shell: collector stress with weak keys and
// closures, the out-of-memory abort under a heap limit, the script time-out
// against natives that loop over a length the script chose, and uncaught
// errors whose report runs script. Each must end cleanly: the expected output
// and status, one message, no signal, and (in the sanitizer build) no report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// QEL_SKARVEL runs another build of the shell (an older one, to see a fault).
std::string skarvelPath() {
    // An empty variable counts as unset and falls back to the built-in path, so the command line
    // is not left without a program.
    const char* e = std::getenv("QEL_SKARVEL");
    return e && *e ? e : SKARVEL_PATH;
}

// Standard output and error are kept apart, because the tests compare the program's output exactly
// and look for reports in the error text.
struct ShellRun {
    int status = -1; // exit status, or 128 + signal
    bool signaled = false;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a run that produced nothing fails in
// the caller's comparison and not here.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the source to a fresh directory, runs the shell on it through sh and collects the
// results. Since sh parses the options, quoting inside them works as on a command line, which the
// name pattern test relies on.
ShellRun runProgram(const std::string& source, const std::string& options = "") {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/qel-limits-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    std::string base = dir;
    {
        // The stream is a temporary that is closed at the end of the statement, so the source is
        // complete on disk before the shell opens it.
        std::ofstream(base + "/prog.as") << source;
    }
    // Input comes from /dev/null, so a program that reads gets end of file and cannot hang the
    // test waiting for a terminal.
    std::string cmd = skarvelPath() + " " + options + " " + base + "/prog.as >" + base + "/out 2>" +
                      base + "/err </dev/null";
    int st = std::system(cmd.c_str());
    ShellRun r;
    // The shell's exit status reaches us through sh: a signal shows as 128 + n.
    if (WIFEXITED(st)) {
        r.status = WEXITSTATUS(st);
        // A program killed by signal 11, for example, arrives as the ordinary exit status 139.
        // Statuses above 128 are therefore taken as signals, while 128 itself is not.
        r.signaled = r.status > 128;
    } else {
        // Reached when the process that system() started was itself ended by a signal. It is given
        // the same 128 + n form, so callers need not tell the two routes apart.
        r.status = 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        r.signaled = true;
    }
    // Both files have to be read before they are removed, and rmdir succeeds only once the
    // directory is empty.
    r.out = readAll(base + "/out");
    r.err = readAll(base + "/err");
    std::remove((base + "/prog.as").c_str());
    std::remove((base + "/out").c_str());
    std::remove((base + "/err").c_str());
    rmdir(dir);
    return r;
}

// The search resumes one character after the last match, so overlapping matches count separately:
// "aa" is found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// A sanitizer report or an internal abort in the error output.
void expectNoReport(const ShellRun& r) {
    // These texts are looked for in the error output alone. A message on standard output has to be
    // caught by the caller's own comparison.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
    EXPECT_FALSE(r.signaled) << r.err;
}

// ---- The collector under stress ------------------------------------------------------

struct StressCase {
    // One program and the options it runs with. The body is a fragment: the test puts the
    // Dictionary import in front, and the stress test also adds a final print.
    const char* what;
    const char* options;
    const char* body;
};

TEST(ShellLimits, CollectorStressEndsWithItsOutput) {
    // The bodies print only when something was lost or altered. In the capturing case, i from 0 to
    // 39999 keeps a closure at each multiple of 256, which makes 157, and fewer than 150 positive
    // results count as a loss. The case under a heap limit has to finish within it, although the
    // values in its dictionary refer back to their keys.
    const StressCase cases[] = {
        {"closures as weak keys", "",
         "var d:Dictionary = new Dictionary(true);\n"
         "for (var i:int = 0; i < 40000; i++) {\n"
         "  var f:Function = function():* { return 1; };\n"
         "  d[f] = 1;\n"
         "  var o:Object = {a: i};\n"
         "}\n"},
        {"closures capturing locals", "",
         "var keep:Array = [];\n"
         "for (var i:int = 0; i < 40000; i++) {\n"
         "  var n:int = i;\n"
         "  var g:Function = function():int { return n + i; };\n"
         "  if ((i & 255) == 0) keep.push(g);\n"
         "  var o:Object = {a: g()};\n"
         "}\n"
         "var sum:int = 0;\n"
         "for each (var h:Function in keep) sum += h() > 0 ? 1 : 0;\n"
         "if (sum < 150) print(\"lost closures\", sum);\n"},
        {"weak keys whose values hold their keys", "",
         "var d:Dictionary = new Dictionary(true);\n"
         "for (var i:int = 0; i < 30000; i++) {\n"
         "  var k:Object = {n: i};\n"
         "  d[k] = {key: k, f: function():* { return k; }};\n"
         "}\n"},
        {"weak keys that are themselves weak dictionaries", "",
         "var d:Dictionary = new Dictionary(true);\n"
         "for (var i:int = 0; i < 20000; i++) {\n"
         "  var inner:Dictionary = new Dictionary(true);\n"
         "  var k:Object = {n: i};\n"
         "  inner[k] = d;\n"
         "  d[inner] = k;\n"
         "}\n"},
        {"closures as weak keys under a heap limit", "--heap-limit 64",
         "var d:Dictionary = new Dictionary(true);\n"
         "for (var i:int = 0; i < 40000; i++) {\n"
         "  var f:Function = function():* { return i; };\n"
         "  d[f] = {v: f};\n"
         "}\n"},
        {"error messages made at run time", "",
         "var errors:Array = [];\n"
         "for (var i:int = 0; i < 200; i++) errors.push(new Error(\"message \" + i, i));\n"
         "for (var j:int = 0; j < 40000; j++) { var o:Object = {a: \"x\" + j}; }\n"
         "for (i = 0; i < 200; i++) {\n"
         "  var e:Error = errors[i];\n"
         "  if (e.message != \"message \" + i || e.errorID != i) print(\"wrong\", i, e.message);\n"
         "}\n"},
    };
    for (const StressCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The closing print proves that the program ran to its end, and the exact comparison below
        // turns a "lost closures" or "wrong" line into a failure.
        ShellRun r = runProgram(std::string("import tevix.utils.Dictionary;\n") + c.body + "print(\"end\");\n", c.options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "end\n");
        expectNoReport(r);
    }
}

TEST(ShellLimits, AnUncaughtClassInstanceIsReportedOnce) {
    // Boom does not extend Error, so its text has to come from its own toString. The array keeps
    // 20000 objects alive while the error is reported.
    ShellRun r = runProgram("class Boom { public function toString():String { return \"boom\"; } }\n"
                       "var keep:Array = [];\n"
                       "for (var i:int = 0; i < 20000; i++) keep.push({a: i});\n"
                       "throw new Boom();\n");
    EXPECT_EQ(r.status, 1);
    // The search is case-sensitive, so the class name Boom would not be counted as a second
    // report.
    EXPECT_EQ(occurrences(r.err, "boom"), 1u) << r.err;
    expectNoReport(r);
}

// ---- Heap diagnostics named in the verbose list ------------------------------------------

// "memstats" turns the collector statistics on (as GCStats does for a movie),
// "occupancy" the heap's own verbose lines; "sweep" is accepted and changes
// nothing the program sees. The program's output is the same in each.
TEST(ShellLimits, HeapSwitchesInTheVerboseListReachTheHeap) {
    // Builds 200000 objects that are all reachable, drops them, then makes 200000 short-lived
    // arrays. The heap first has to grow and then has garbage to collect, which gives the switches
    // something to write about.
    const std::string program = "var a:Array = []; for (var i:int = 0; i < 200000; i++) a.push({x: i});\n"
                                "a = null; for (i = 0; i < 200000; i++) a = [i, i];\nprint('done');\n";
    struct Case {
        const char* verbose;
        // With text here the heap's lines are mixed into standard output, so the test searches for
        // them. With null the output must be exactly "done" and its newline, which shows that the
        // switch adds nothing.
        const char* expected; // a line the heap writes, or null for none
    } cases[] = {{"memstats", "[mem] ------- gross stats -----"},
                 {"occupancy", "heap expanded by"},
                 {"sweep", nullptr},
                 {"parse,memstats", "[mem] ------- gross stats -----"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbose);
        ShellRun r = runProgram(program, std::string("--verbose ") + c.verbose);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("done\n"), std::string::npos);
        if (c.expected)
            EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out.substr(0, 400);
        else
            EXPECT_EQ(r.out, "done\n");
        expectNoReport(r);
    }
}

TEST(ShellLimits, VerboseOnlyNamePatternsSelectMethodsByTheirNames) {
    const std::string program = "function foo():int { return 1; }\nfunction food():int { return 2; }\n"
                                "function bar():int { return 3; }\nprint(foo() + food() + bar());\n";
    struct Case {
        // The single quotes are for sh, which would otherwise act on characters such as $ and (.
        // The percent signs mark a pattern, and the header repeats the text between them.
        const char* rules;
        const char* header;  // the filter's description line
        // '::foo$' ends at the name and so leaves out food, while 'fo+' matches both. The third
        // rule joins a pattern for bar with the plain name of foo, and that name does not take in
        // food. The pattern that fails to parse selects none of the three.
        bool foo, food, bar; // which methods the verifier traces
    } cases[] = {
        {"'%::foo$%'", "verbose only for methods with names matching '::foo$'\n", true, false, false},
        {"'%fo+%'", "verbose only for methods with names matching 'fo+'\n", true, true, false},
        {"'%b[a-z]r%,global/::foo'", "verbose only for methods with names matching 'b[a-z]r'\n", true, false, true},
        {"'%(%'", "verbose only for *** REGULAR EXPRESSION PARSE ERROR *** : missing ) in : (\n", false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        ShellRun r = runProgram(program, std::string("--verbose verify --verbose-only ") + c.rules);
        EXPECT_EQ(r.status, 0) << r.err;
        // The sum 1 + 2 + 3 is all that standard output may hold. The traces go to the error
        // output, and even the bad pattern does not stop the program.
        EXPECT_EQ(r.out, "6\n");
        EXPECT_NE(r.err.find(c.header), std::string::npos) << r.err.substr(0, 400);
        // The parentheses are part of the search text, so a trace of food cannot pass for one of
        // foo.
        EXPECT_EQ(r.err.find("typecheck global/::foo()") != std::string::npos, c.foo) << r.err.substr(0, 400);
        EXPECT_EQ(r.err.find("typecheck global/::food()") != std::string::npos, c.food);
        EXPECT_EQ(r.err.find("typecheck global/::bar()") != std::string::npos, c.bar);
        expectNoReport(r);
    }
}

// ---- Out of memory ----------------------------------------------------------------------

TEST(ShellLimits, OutOfMemoryUnderAHeapLimitEndsWithOneMessage) {
    // These loops have no end condition and keep all they allocate reachable, so the heap limit is
    // what ends them. In the weak dictionary case the keys array holds the keys, which stops the
    // collector from dropping entries.
    const StressCase cases[] = {
        {"a growing linked list", "--heap-limit 32",
         "var head:Object = null;\n"
         "for (var i:int = 0; ; i++) head = {next: head, s: \"item \" + i};\n"},
        {"a growing weak dictionary kept alive", "--heap-limit 32",
         "var keys:Array = [];\n"
         "var d:Dictionary = new Dictionary(true);\n"
         "for (var i:int = 0; ; i++) { var k:Object = {n: i}; keys.push(k); d[k] = [i, k]; }\n"},
        {"closures kept in a list", "--heap-limit 64",
         "var list:Array = [];\n"
         "for (var i:int = 0; ; i++) { var n:int = i; list.push(function():int { return n; }); }\n"},
    };
    for (const StressCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each program is run twice in separate processes, and both runs have to end the same way.
        for (int run = 0; run < 2; run++) {
            ShellRun r = runProgram(std::string("import tevix.utils.Dictionary;\n") + c.body, c.options);
            EXPECT_EQ(r.status, 1) << r.err;
            // The heap's own line (on the console) at most once, the shell's once.
            EXPECT_LE(occurrences(r.out + r.err, "error: out of memory"), 1u) << r.out << r.err;
            // Compared whole, so a second message or a stack trace after the first fails the test.
            EXPECT_EQ(r.err, "skarvel: out of memory\n");
            expectNoReport(r);
        }
    }
}

// ---- The script time-out --------------------------------------------------------------------

struct TimeoutCase {
    // The setup runs before the try block and the call inside it. A time-out during setup would
    // therefore go uncaught and not print the expected line.
    const char* what;
    const char* setup;
    const char* call;
};

// Each call's work grows with a length the program chose (an Array of the
// largest length holding two elements, a long Vector or String): the time-out
// must stop it inside the native with its catchable error. A Vector's length
// or a String's by memory, so one pass over it can end before the time-out
// on a fast machine: those calls repeat, and the time-out still has to hold.
TEST(ShellLimits, TheTimeoutStopsNativesThatLoopOverALength) {
    // The length is 2^32 - 1, with one element near each end. A native that walks the indexes has
    // some four billion steps to make, although the array holds almost nothing.
    const char* sparse = "var a:Array = new Array(4294967295); a[5] = 1; a[4294967290] = 2;\n";
    // 1 << 24 is 16,777,216 elements, or 64 MiB of four-byte integers.
    const char* vector = "var v:Vector.<int> = new Vector.<int>(1 << 24);\n";
    // 65,536 characters; every match looks ahead to the end of the text.
    const char* text = "var s:String = \"ab\"; for (var k:int = 0; k < 15; k++) s += s;\n"
                       "var p:RegExp = /a(?=[^z]*z)|b(?=[^z]*z)|b/g;\n";
    // The arguments are picked so that no call can stop early: 3 is not in the array and 5 is not
    // in the vector, the some callback returns false and the every callbacks return true. In the
    // text patterns the lookahead wants a z that the string lacks, so it scans to the end, fails,
    // and leaves b to match through the last alternative.
    const TimeoutCase cases[] = {
        {"Array join", sparse, "a.join()"},
        {"Array toString", sparse, "a.toString()"},
        {"Array toLocaleString", sparse, "a.toLocaleString()"},
        {"Array indexOf", sparse, "a.indexOf(3)"},
        {"Array lastIndexOf", sparse, "a.lastIndexOf(3)"},
        {"Array reverse", sparse, "a.reverse()"},
        {"Array slice", sparse, "a.slice(0)"},
        {"Array splice", sparse, "a.splice(1, 4294967200)"},
        {"Array shift", sparse, "a.shift()"},
        {"Array unshift", sparse, "a.unshift(0)"},
        {"Array concat", sparse, "a.concat([1])"},
        {"Array forEach", sparse, "a.forEach(function(x:*, i:int, o:*):void {})"},
        {"Array some", sparse, "a.some(function(x:*, i:int, o:*):Boolean { return false; })"},
        {"Array every", sparse, "a.every(function(x:*, i:int, o:*):Boolean { return true; })"},
        {"Array map", sparse, "a.map(function(x:*, i:int, o:*):* { return x; })"},
        {"Array filter", sparse, "a.filter(function(x:*, i:int, o:*):Boolean { return false; })"},
        {"Vector join", vector, "for (var n:int = 0; n < 1000; n++) v.join()"},
        {"Vector indexOf", vector, "for (var n:int = 0; n < 1000; n++) v.indexOf(5)"},
        {"Vector lastIndexOf", vector, "for (var n:int = 0; n < 1000; n++) v.lastIndexOf(5)"},
        {"Vector every", vector, "for (var n:int = 0; n < 1000; n++) v.every(function(x:int, i:int, o:*):Boolean { return true; })"},
        {"Vector map", vector, "for (var n:int = 0; n < 1000; n++) v.map(function(x:int, i:int, o:*):int { return x; })"},
        {"String split by a pattern", text, "for (var n:int = 0; n < 1000; n++) s.split(p)"},
        {"String replace by a pattern", text, "for (var n:int = 0; n < 1000; n++) s.replace(p, \"cc\")"},
        {"String match by a pattern", text, "for (var n:int = 0; n < 1000; n++) s.match(p)"},
    };
    for (const TimeoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string prog = std::string(c.setup) + "try {\n  " + c.call +
                           ";\n  print(\"finished\");\n} catch (e:Error) {\n  print(\"stopped\", e.errorID);\n}\n";
        ShellRun r = runProgram(prog, "--timeout 1");
        // A call that completed before the time-out would print "finished" and fail here. So would
        // one that stopped with a different error id.
        EXPECT_EQ(r.out, "stopped 1502\n") << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        expectNoReport(r);
    }
}

TEST(ShellLimits, ASecondTimeoutCannotBeCaught) {
    // The first time-out is error 1502, which script can catch. The next one is 1503 and passes
    // through the catch blocks, so one "caught" line appears and "after" is not reached.
    struct Case {
        const char* what;
        const char* prog;
    } cases[] = {
        {"a catch that loops again",
         "for (var round:int = 0; round < 3; round++) {\n"
         "  try { while (true) {} } catch (e:Error) { print(\"caught\", e.errorID); }\n"
         "}\n"
         "print(\"after\");\n"},
        {"recursion without loops",
         "function fib(n:int):int { return n < 2 ? n : fib(n - 1) + fib(n - 2); }\n"
         "try { fib(60); } catch (e:Error) { print(\"caught\", e.errorID); }\n"
         "try { fib(60); } catch (e:Error) { print(\"caught again\", e.errorID); }\n"
         "print(\"after\");\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellRun r = runProgram(c.prog, "--timeout 0.3");
        EXPECT_EQ(r.out, "caught 1502\n");
        // The program ends through an uncaught error, with status 1 and not a signal.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Error #1503"), std::string::npos) << r.err;
        expectNoReport(r);
    }
}

// ---- Uncaught errors whose text runs script ------------------------------------------------

TEST(ShellLimits, AnUncaughtErrorWhoseToStringThrows) {
    // Bad fails with an ordinary Error whose text can be read. Worse throws another Worse, so a
    // report that asked each new error for its text would not come to an end. The condition is
    // true on each run, since Math.random() is not negative, and %s takes the class name.
    const char* prog = "class Bad extends Error {\n"
                       "  override public function toString():String { throw new Error(\"from toString\"); }\n"
                       "}\n"
                       "class Worse extends Error {\n"
                       "  override public function toString():String { throw new Worse(); }\n"
                       "}\n"
                       "if (Math.random() >= 0) throw new %s();\n";
    for (const char* cls : {"Bad", "Worse"}) {
        // Both classes run with and without --debugger, and all four runs are held to the same
        // checks.
        for (const char* options : {"", "--debugger"}) {
            SCOPED_TRACE(testing::Message() << cls << " " << options);
            char text[600];
            // The program is well under 600 characters. If it outgrew the buffer, snprintf would
            // cut it short without a word and the shell would be given different source.
            std::snprintf(text, sizeof text, prog, cls);
            ShellRun r = runProgram(text, options);
            EXPECT_EQ(r.status, 1) << r.err;
            // The wording is left open, because neither class can supply its own text. The test
            // asks that something is reported and that the shell exits normally with status 1.
            EXPECT_FALSE(r.err.empty());
            expectNoReport(r);
        }
    }
}

} // namespace
