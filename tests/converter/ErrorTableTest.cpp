// Every refused command line or input: its message, status 1, no output file, and the inputs
// left as they were.

#include <gtest/gtest.h>

#include <algorithm>

#include "KestrinRun.h"

namespace {

// One refused run. Unlike the filter table, args is the whole command line; run() builds the
// complete ones.
struct ErrorCase {
  const char* label;
  std::vector<std::string> args;
  // Compared with the whole of standard error, line feed included, so a message reworded in the
  // converter must be reworded here too, and any extra output fails the case.
  std::string err;
};

// Must stay in the namespace of ErrorCase, where GoogleTest looks it up to show a failing case by
// its label.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

// Three sequences of four sites. The expected messages repeat these sizes ("the 4 sites of in",
// "from 0 to 3", 3 names wanted), so a change here changes them as well.
const std::string input = "3 4\nx ACGT\ny AC-T\nz ACGA\n";

// Both tables below, CommandLine and Lists, run through the one test body of this suite.
class KestrinRefused : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(KestrinRefused, WithItsMessageAndNothingWritten) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  dir.write("in", input);
  // Site 0 is valid and 4 is the first number past the end, so the refusal must name 4.
  dir.write("sites", "0 4\n");
  dir.write("bad-sites", "1 x\n");
  // Three names for three sequences: the list passes the length check, and the repeated y is what
  // gets refused. The next list has the right length for the same reason.
  dir.write("order3", "z y y\n");
  dir.write("order-unknown", "x y w\n");
  dir.write("order2", "x y\n");
  dir.write("names", "x a y b\n");
  dir.write("names-unknown", "x a w b z c\n");
  // Renaming goes pair by pair to the first match: x becomes y, then that first y becomes q, then
  // z becomes y. The names end as q, y, y, hence "sequences 2 and 3" in the message. The duplicate
  // in between is not an error, since the check looks at the final names.
  dir.write("names-dup", "x y y q z y\n");
  // Taken after the lists are written and before the run, so any file the run adds or removes
  // shows up as a difference.
  const std::vector<std::string> before = dir.list();
  const RunResult r = runKestrin(c.args, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, c.err);
  std::vector<std::string> after = dir.list();
  // A case with -v may leave a log, which does not count as output. When there is none,
  // std::remove returns the end and nothing is erased.
  after.erase(std::remove(after.begin(), after.end(), "in-logfile"), after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(dir.read("in"), input);
}

// A complete Phylip to Phylip command line with the extra words last. A repeated -o replaces the
// first: OutputIsAList adds "-o names" and its message speaks of names, not out. Cases about a
// missing option cannot use this and spell out their words.
std::vector<std::string> run(std::vector<std::string> extra) {
  std::vector<std::string> args{"-f", "in", "-F", "Phylip", "-o", "out", "-O", "Phylip"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Where two things are wrong, the expected message shows which check comes first: a bad -F is
// refused even with no file name, while a bad format after a good one is ignored and the missing
// output is reported. Text that is no number counts as 0, and a huge number is cut to 2147483647
// before the range check. On four sites an end of 5 is refused. The output is compared with the
// inputs as a file, not as text, so ./in is recognised as in.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, KestrinRefused,
    ::testing::Values(
        ErrorCase{"NoArgument", {}, "ERROR: missing a filename (option -f), or the file format (option -F)\n"},
        ErrorCase{"NoFormat", {"-f", "in"}, "ERROR: missing a filename (option -f), or the file format (option -F)\n"},
        ErrorCase{"UnknownFormat", {"-F", "Clustal"}, "ERROR: unkown format: Clustal. Available format are Nexus, Phylip and Fasta\n"},
        ErrorCase{"LaterBadFormatIsIgnored", {"-f", "in", "-F", "Phylip", "--format=Clustal"},
                  "ERROR: should give the output file name (option -o), and the file format (option -O)\n"},
        ErrorCase{"UnknownOutputFormat", {"-O", "phylip"}, "ERROR: unkown format: phylip. Available output format are Nexus and Fasta\n"},
        ErrorCase{"BadRemovalMode", {"--rm", "maybe"}, "ERROR: --rm requires argument 'yes' or 'no'\n"},
        ErrorCase{"StatesWithoutMode", run({"-s", "x"}),
                  "ERROR: ask for option -s SP and -t LIST without specifying '-r yes' or '-r no'\n"},
        ErrorCase{"SiteListWithStates", run({"-R", "yes", "-S", "sites", "-t", "A"}),
                  "ERROR in option -r: a list of sites to be discarded was provided, connot use options -s and -t with current option -S\n"},
        ErrorCase{"RemovalWithoutStates", run({"-R", "yes"}),
                  "ERROR in option -r: should provide a list of state to select with option -t LIST\n"},
        ErrorCase{"RemovalWithoutSequence", run({"-R", "no", "-t", "A"}),
                  "ERROR in option -r: should provide a sequence name with -s SP\n"},
        ErrorCase{"NoOutputName", {"-f", "in", "-F", "Phylip", "-O", "Fasta"},
                  "ERROR: should give the output file name (option -o), and the file format (option -O)\n"},
        ErrorCase{"NoOutputFormat", {"-f", "in", "-F", "Phylip", "-o", "out"},
                  "ERROR: should give the output file name (option -o), and the file format (option -O)\n"},
        ErrorCase{"NexusWithoutAlphabet", {"-f", "in", "-F", "Phylip", "-o", "out", "-O", "Nexus", "-A", "rna"},
                  "ERROR: request Nexus output, so you should give the alphabet (option -A), 'dna', or 'protein' \n"},
        ErrorCase{"StepZero", run({"-a", "0"}), "ERROR: option -a (--speach) must be at least 1, got 0\n"},
        ErrorCase{"StepThatIsNoNumber", run({"-a", "two"}), "ERROR: option -a (--speach) must be at least 1, got 0\n"},
        ErrorCase{"NegativeStart", run({"-d", "-1"}), "ERROR: option -d (--spstart) must be at least 0, got -1\n"},
        ErrorCase{"NegativeBegin", run({"-b", "-2", "-v"}), "ERROR: option -b (--begin) must be at least 0, got -2\n"},
        ErrorCase{"NegativeEnd", run({"--end=-1"}), "ERROR: option -e (--end) must be at least 0, got -1\n"},
        ErrorCase{"BeginAfterEnd", run({"-b", "3", "-e", "2"}), "ERROR: option -b (--begin) 3 is after option -e (--end) 2\n"},
        ErrorCase{"EndBeyondTheSites", run({"-e", "5"}), "ERROR: option -e (--end) 5 is beyond the 4 sites of in\n"},
        ErrorCase{"HugeEnd", run({"-e", "99999999999999"}), "ERROR: option -e (--end) 2147483647 is beyond the 4 sites of in\n"},
        ErrorCase{"BeginBeyondTheSites", run({"-b", "5"}), "ERROR: option -b (--begin) 5 is beyond the 4 sites of in\n"},
        ErrorCase{"OutputIsTheInput", {"-f", "in", "-F", "Phylip", "-o", "./in", "-O", "Fasta"},
                  "ERROR: the output file ./in would overwrite in, which this run uses\n"},
        ErrorCase{"OutputIsAList", run({"-o", "names", "-r", "names"}),
                  "ERROR: the output file names would overwrite names, which this run uses\n"},
        ErrorCase{"OutputInAMissingFolder", run({"-o", "no-such-folder/out"}),
                  "ERROR: cannot write the output file no-such-folder/out: cannot create a temporary file beside it: "
                  "No such file or directory; it is left as it was\n"},
        ErrorCase{"OutputDeviceFull", run({"-o", "/dev/full"}),
                  "ERROR: cannot write the output file /dev/full: it is not a regular file; it is left as it was\n"},
        ErrorCase{"OutputIsTheLog", run({"-o", "in-logfile", "-v"}),
                  "ERROR: the output file in-logfile would overwrite the log file in-logfile\n"},
        ErrorCase{"LogIsAList", run({"-v", "-p", "in-logfile"}),
                  "ERROR: the log file in-logfile would overwrite in-logfile, which this run uses\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// These refusals need the list to be read against the alignment. Order and rename lists must cover
// all three sequences, so a short list is refused for its length, although the names in it exist.
INSTANTIATE_TEST_SUITE_P(
    Lists, KestrinRefused,
    ::testing::Values(
        ErrorCase{"OrderOfWrongLength", run({"-p", "order2"}),
                  "ERROR in permutsequence: read 2 in rename list order2 while atempting 3 in datafile  in\n"},
        ErrorCase{"OrderNamingTwice", run({"-p", "order3"}),
                  "ERROR in permutsequence: sequence 'y' is given twice in list order3\n"},
        ErrorCase{"OrderNamingNobody", run({"-p", "order-unknown"}),
                  "ERROR in permutsequence: no sequence 'w' to move in dataset in\n"},
        ErrorCase{"OrderListMissing", run({"--permut", "absent"}),
                  "ERROR in permutsequence: cannot open the list absent\n"},
        ErrorCase{"RenameOfWrongLength", run({"-r", "names"}),
                  "ERROR in getRenamedList: read 2 in rename list names while atempting 3 in datafile  in\n"},
        ErrorCase{"RenameOfUnknownName", run({"-r", "names-unknown"}),
                  "ERROR in getRenamedList: no sequence 'w' to rename in dataset in\n"},
        ErrorCase{"RenameMakingTwoOfOneName", run({"-r", "names-dup"}),
                  "ERROR in getRenamedList: after renaming by names-dup sequences 2 and 3 are both named 'y'\n"},
        ErrorCase{"RenameListMissing", run({"-r", "absent"}), "ERROR in getRenamedList: cannot open the list absent\n"},
        ErrorCase{"SiteOutOfRange", run({"-R", "yes", "-S", "sites"}),
                  "ERROR in getRMsites: '4' in the list sites is not a site number from 0 to 3\n"},
        ErrorCase{"SiteThatIsNoNumber", run({"-R", "no", "-S", "bad-sites"}),
                  "ERROR in getRMsites: 'x' in the list bad-sites is not a site number from 0 to 3\n"},
        ErrorCase{"SiteListMissing", run({"-R", "no", "-S", "absent"}), "ERROR in getRMsites: cannot open the list absent\n"},
        ErrorCase{"UnknownSequenceForStates", run({"-R", "yes", "-s", "w", "-t", "A", "-v"}),
                  "ERROR: no species named 'w' in the dataset\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// Help wins over the missing file name, which would otherwise end this run with status 1.
TEST(KestrinCommandLine, HelpGoesToStandardOutputWithStatusZero) {
  TempDir dir;
  const RunResult r = runKestrin({"--help", "-F", "Nexus"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The title line is 44 characters long with its line feed: 17 dashes, a space, the 7 letters of
  // the name, a space, 17 dashes.
  EXPECT_EQ(r.out.substr(0, 44), "----------------- kestrin -----------------\n");
  EXPECT_NE(r.out.find("--rmaa or -t LIST\t: With option -r, set the list LIST of states to be selected from a species (option -s)\n"),
            std::string::npos);
  // The exact number of lines: an option added to the help text needs a new count here.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 30);
  EXPECT_TRUE(dir.list().empty());
}

// Stray words, even between options, do not stop the options after them from being read. The
// heading goes to standard output, the words themselves to standard error.
TEST(KestrinCommandLine, WordsThatAreNotOptionsAreReportedAndIgnored) {
  TempDir dir;
  dir.write("in", input);
  const RunResult r = runKestrin({"stray", "-f", "in", "-F", "Phylip", "other", "-o", "out", "-O", "Phylip"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "non-option ARGV-elements: ");
  EXPECT_EQ(r.err, "!stray!\n!other!\n");
  // With no edit or filter asked for, Phylip to Phylip gives back the same bytes.
  EXPECT_EQ(dir.read("out"), input);
}

// An unknown option or a missing argument ends the run with the usage and status 1
// before anything is read or written.
TEST(KestrinCommandLine, UnknownOptionsAndMissingArgumentsEndWithTheUsage) {
  // An unknown long option, an unknown short one, and a known one without its argument. The word
  // must stay last on the command line, or -A would take the next word as its alphabet.
  for (const char* bad : {"--colour", "-x", "-A"}) {
    SCOPED_TRACE(bad);
    TempDir dir;
    dir.write("in", input);
    const RunResult r = runKestrin({"-f", "in", "-F", "Phylip", "-o", "out", "-O", "Phylip", "-v", bad}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--help or -h \t\t: Print this help\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR: unknown option or missing option argument, see the usage above\n"), std::string::npos);
    // Not even a log appears, although -v comes before the bad word.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"in"});
  }
}

}  // namespace
