// belvance end to end, in a scratch directory: on a trace list file and on
// chains with every option, the files it writes, the logo inputs drawn by the
// logo programs and rendered by Ghostscript, and its refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "RealChains.h"
#include "Scratch.h"
#include "TestChains.h"
#include "TextLines.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream is(line);
  std::string w;
  while (is >> w) words.push_back(w);
  return words;
}

// The data lines of a summary table (after the two header lines and the blank).
std::vector<std::string> TableRows(const std::string& table) {
  std::vector<std::string> lines = Lines(table);
  EXPECT_GE(lines.size(), 3u);
  if (lines.size() < 3) return {};
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[2], "");
  return std::vector<std::string>(lines.begin() + 3, lines.end());
}

TEST(StatsSummaryProgram, TraceListWithBurnInLevelAndPlots) {
  std::vector<double> a(1000), b(1000), c(1000);
  for (int i = 0; i < 1000; i++) {
    a[i] = std::sin(i * 0.1);
    b[i] = 7;
    c[i] = i % 10;
  }
  ScratchDir dir;
  dir.Write("trace.txt", TraceListText({"a", "b", "c"}, {a, b, c}));
  const Outcome o = RunProgram("belvance", {"-f", "trace.txt", "-y", "no", "-b", "100", "-c", "90", "-e", "-l", "-d", "quali"},
                               dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string table = dir.Read("COV_trace.txt.general");
  EXPECT_EQ(Lines(table)[1], "param\t\t\t\tmean\tSD\tSE \teff size\tt decorrel \t 90%CI");
  const std::vector<std::string> rows = TableRows(table);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], "1 b  \t7.0000\t0.0000\t0.0000\t900.0000\t1.0000\t7.0000\t7.0000");
  EXPECT_EQ(rows[2].substr(0, 13), "2 c  \t4.5000\t");
  // One autocorrelation file per column: n/2 lags, the first the variance times (n - 1)/n.
  for (const char* name : {"a", "b", "c"}) {
    const std::vector<std::string> lags = Lines(dir.Read(std::string("COV_trace.txt.") + name));
    ASSERT_EQ(lags.size(), 450u) << name;
  }
  EXPECT_EQ(Lines(dir.Read("COV_trace.txt.b"))[0], "0");
  EXPECT_NEAR(std::atof(Lines(dir.Read("COV_trace.txt.c"))[0].c_str()), 8.25, 1e-12);
  EXPECT_NE(o.out.find("autodecorelation plot in file\t\tCOV_trace.txt.c\n"), std::string::npos);
  EXPECT_NE(o.out.find("summary of results in file\t\tCOV_trace.txt.general\n"), std::string::npos);
  EXPECT_EQ(o.out.find("samples used after the burn-in\t\t900\n"), 0u) << o.out;
  EXPECT_NE(o.out.find("drawCATBPlogo\n"), std::string::npos);
  // The logo writers have no mode to write for.
  EXPECT_FALSE(dir.Exists("COV_trace.txt.catbp0"));
  EXPECT_FALSE(dir.Exists("COV_trace.txt.diffROOTcatbp0"));
}

TEST(StatsSummaryProgram, LevelsAreReadAsIntegersByEitherOptionName) {
  ScratchDir dir;
  std::vector<double> x(200);
  for (int i = 0; i < 200; i++) x[i] = i;
  dir.Write("t", TraceListText({"x"}, {x}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-c", "90"}, {"--CI", "90"}, {"-c", "90.7"}}) {
    const Outcome o = RunProgram("belvance", {"-f", "t", "--quorv", "no", args[0], args[1]}, dir.Path());
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string table = dir.Read("COV_t.general");
    EXPECT_EQ(Lines(table)[1].substr(Lines(table)[1].size() - 6), " 90%CI");
    // 90% of 200: x = 200 ((1 - 0.9) 0.5) is 9.999999999999998 in doubles, so the
    // positions are 9 and 189.
    EXPECT_EQ(Words(TableRows(table)[0]).back(), "189.0000");
    EXPECT_EQ(Words(TableRows(table)[0])[7], "9.0000");
  }
}

// Logo inputs: row count, then rows of a label and `states` numbers.
struct LogoRows {
  std::vector<std::string> labels;
  std::vector<std::vector<double>> values;
};
LogoRows ReadLogo(const std::string& text, int states) {
  std::istringstream is(text);
  int n = 0;
  is >> n;
  LogoRows rows;
  for (int r = 0; r < n; r++) {
    std::string label;
    is >> label;
    std::vector<double> v(states);
    for (double& x : v) is >> x;
    rows.labels.push_back(label);
    rows.values.push_back(v);
  }
  EXPECT_TRUE(is) << "logo input cut short";
  std::string more;
  EXPECT_FALSE(is >> more) << "more after the rows: " << more;
  return rows;
}

void ExpectRendered(const ScratchDir& dir, const std::string& input, const std::string& program) {
  const Outcome draw = RunProgram(program, {input, input + ".ps"}, dir.Path());
  ASSERT_EQ(draw.status, 0) << draw.err;
  const Outcome gs = RunExternal(
      "gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", input + ".ps"}, dir.Path());
  EXPECT_EQ(gs.status, 0) << gs.out << gs.err;
  EXPECT_EQ(gs.err.find("Error"), std::string::npos) << gs.err;
  EXPECT_EQ(gs.out.find("Error"), std::string::npos) << gs.out;
}

struct ChainCase {
  const char* name;
  const char* model;
  const char* example;
  int modes;
  int states;
  const char* logoProgram;
  bool real;  // made by brevold and quorvane, else written by the test
};

void PrintTo(const ChainCase& k, std::ostream* os) { *os << k.name; }

class StatsSummaryOnChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(StatsSummaryOnChains, EveryOptionAndTheLogoInputsRender) {
  const ChainCase& k = GetParam();
  ScratchDir dir;
  // Chains of the sampler are slow under the sanitizers: fewer samples there.
  const int samples = k.real && kSanitized ? 9 : 30;
  if (k.real) {
    RealChainSpec spec;
    spec.name = k.name;
    spec.model = k.model;
    spec.example = k.example;
    spec.modes = k.modes;
    spec.samples = samples;
    spec.scheduleDivisor = 50;
    spec.thinEverything = true;
    spec.fixedTree = false;  // as the example's chains
    CreateRealChain(dir, spec);
    const Outcome run = RunRealChain(dir, spec);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  } else {
    TestChainSpec spec;
    spec.name = k.name;
    spec.model = k.model;
    spec.example = k.example;
    spec.modes = k.modes;
    spec.samples = samples;
    MakeTestChain(dir, spec);
  }
  const std::string name = k.name;
  const int K = k.states;

  // The default columns alone: names padded to 22 characters.
  Outcome o = RunProgram("belvance", {"-f", name}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> rows = TableRows(dir.Read("COV_" + name + ".general"));
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0].substr(0, rows[0].find('\t')), "0 logsamp" + std::string(15, ' '));
  EXPECT_EQ(rows[9].substr(0, rows[9].find('\t')), "9 HPentropyCenterStatBP ");
  EXPECT_EQ(rows[3].find("3 numberBP"), 0u);

  // Every option, long and short forms mixed.
  o = RunProgram("belvance",
                 {"--file", name, "-b", "5", "-c", "80", "-n", "--profile", "-i", "--rr", "-a", "-t", "--catsite",
                  "-v", "-e", "--logo", "-d", "quanti"},
                 dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string table = dir.Read("COV_" + name + ".general");
  EXPECT_EQ(Lines(table)[1].substr(Lines(table)[1].size() - 6), " 80%CI");
  rows = TableRows(table);
  const bool dna = std::string(k.example) == "example-dna.nex";
  const int nodes = dna ? 19 : 15;
  const int sites = dna ? 400 : 250;
  const int modes = k.modes;
  const size_t columns = 17 + K + K * (K - 1) / 2 + nodes + nodes * K + modes * nodes * K + modes * K + 2 * sites;
  ASSERT_EQ(rows.size(), columns);
  for (std::size_t i = 0; i < rows.size(); i++) {
    const std::vector<std::string> w = Words(rows[i]);
    ASSERT_EQ(w.size(), 9u) << rows[i];
    EXPECT_EQ(w[0], std::to_string(i));
    // effective size x decorrelation time = n, to the table's four decimals
    EXPECT_NEAR(std::atof(w[5].c_str()) * std::atof(w[6].c_str()), samples - 5, 2e-3 * samples) << rows[i];
    // lower <= mean-ish <= upper is not promised; lower <= upper is.
    EXPECT_LE(std::atof(w[7].c_str()), std::atof(w[8].c_str())) << rows[i];
  }
  // Optional columns carry their own blanks, then two more.
  EXPECT_EQ(rows[17].substr(0, rows[17].find('\t')), "17 piA" + std::string(22, ' '));
  // Autocorrelation files for the default columns only, with (n - 5) / 2 lags.
  EXPECT_EQ(Lines(dir.Read("COV_" + name + ".logsamp")).size(), static_cast<std::size_t>((samples - 5) / 2));
  EXPECT_EQ(Lines(dir.Read("COV_" + name + ".rateent")).size(), static_cast<std::size_t>((samples - 5) / 2));
  EXPECT_FALSE(dir.Exists("COV_" + name + ".piA" + std::string(20, ' ')));

  std::vector<LogoRows> rawByMode;
  for (int m = 0; m < modes; m++) {
    SCOPED_TRACE("mode " + std::to_string(m));
    const std::string catbp = "COV_" + name + ".catbp" + std::to_string(m);
    const LogoRows profile = ReadLogo(dir.Read(catbp), K);
    ASSERT_EQ(profile.labels.size(), static_cast<std::size_t>(nodes + 1));
    EXPECT_EQ(profile.labels[0], "cat" + std::to_string(m));
    EXPECT_EQ(profile.labels[nodes], "branch" + std::to_string(nodes - 1));
    for (const std::vector<double>& row : profile.values) {
      double total = 0;
      for (double x : row) total += x;
      EXPECT_NEAR(total, 1, 1e-4);  // means of profiles, written to six digits
    }
    ExpectRendered(dir, catbp, k.logoProgram);

    const std::string diff = "COV_" + name + ".diffROOTcatbp" + std::to_string(m);
    const LogoRows raw = ReadLogo(dir.Read(diff), K);
    ASSERT_EQ(raw.labels.size(), static_cast<std::size_t>(nodes));
    const int root = (nodes + 2) / 2;
    for (double x : raw.values[root]) EXPECT_EQ(x, 0);
    // Raw differences: row j minus the root row of the profile file (rows shifted by the cat row).
    for (int j = 0; j < nodes; j++)
      for (int s = 0; s < K; s++)
        EXPECT_NEAR(raw.values[j][s], profile.values[j + 1][s] - profile.values[root + 1][s], 2e-5);
    ExpectRendered(dir, diff, k.logoProgram);
    rawByMode.push_back(raw);
  }

  // Normalised differences: every row sums to 1 in absolute value, but the
  // rows equal to the root's (the root's own, and branches under the root's
  // composition throughout).
  o = RunProgram("belvance", {"-f", name, "-b", "5", "--logodiffroot", "quali"}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  for (int m = 0; m < modes; m++) {
    const LogoRows quali = ReadLogo(dir.Read("COV_" + name + ".diffROOTcatbp" + std::to_string(m)), K);
    for (int j = 0; j < nodes; j++) {
      double total = 0, raw = 0;
      for (double x : quali.values[j]) total += std::fabs(x);
      for (double x : rawByMode[m].values[j]) raw += std::fabs(x);
      EXPECT_NEAR(total, raw == 0 ? 0 : 1, 1e-4) << "branch " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, StatsSummaryOnChains,
                         ::testing::Values(ChainCase{"bpdna", "bp", "example-dna.nex", 1, 4, "vantorpnt", false},
                                           ChainCase{"catbpprot", "catbp", "example-protein.nex", 3, 20, "vantorpaa", false},
                                           // The chains of the example: "bp" on the DNA alignment,
                                           // "catbp" with 10 modes on the protein one.
                                           ChainCase{"dnabp", "bp", "example-dna.nex", 1, 4, "vantorpnt", true},
                                           ChainCase{"protcatbp", "catbp", "example-protein.nex", 10, 20, "vantorpaa", true}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

struct Refusal {
  const char* label;
  std::vector<std::string> args;
  const char* message;  // found in standard error
};

TEST(StatsSummaryProgram, RefusalsEndWithTheirMessageAndStatus1) {
  ScratchDir dir;
  TestChainSpec spec;
  spec.name = "c";
  spec.samples = 10;
  MakeTestChain(dir, spec);
  dir.Write("t", "1 3\nx\n1\n2\n3\n");
  const Refusal cases[] = {
      {"no_file", {"-b", "3"}, "ERROR: belvance, need a Quorvane chain name (option -f chain), exit\n"},
      {"unknown_option", {"-f", "c", "--bogus"}, "unrecognized option '--bogus'"},
      {"missing_value", {"-f", "c", "-b"}, "option requires an argument -- 'b'"},
      {"bad_diff_word", {"-f", "c", "-d", "quant"},
       "ERROR in belvance getParam(): option --logodiffroot or -d must be followed by key word 'quali' or 'quanti'"},
      {"bad_origin_short", {"-f", "c", "-y", "maybe"}, "ERROR: -y option, unrecognized argument, say 'yes' or 'no'\n"},
      {"bad_origin_long", {"-f", "c", "--quorv", "maybe"}, "ERROR: --quorv option, unrecognized argument, say 'yes' or 'no'\n"},
      {"slash_name", {"-f", "../c"}, "ERROR: invalid chain name: ../c\n"},
      {"dash_name", {"-f", "-c"}, "ERROR: invalid chain name: -c\n"},
      {"blank_name", {"-f", "c d"}, "ERROR: invalid chain name: c d\n"},
      {"burnin_all", {"-f", "c", "-b", "10"}, "ERROR: in Correlation::getQuorvaneParameters, chain size is 0, exit\n"},
      {"burnin_past", {"-f", "c", "-b", "1000"}, "ERROR: in Correlation::getQuorvaneParameters, chain size is 0, exit\n"},
      {"trace_burnin_all", {"-f", "t", "-y", "no", "-b", "3"},
       "ERROR: in Correlation::createParameterBuffer, chain size is 0, exit\n"},
      {"missing_chain", {"-f", "nochain"}, "nochain"},
  };
  // Numbers after -b and -c: whole burn-ins an int holds, levels from 1 to 100.
  const std::string burnin = "ERROR: belvance, the burn-in must be a whole number from 0 to 2147483647 (option -b or --burnin), got ";
  const std::string level = "ERROR: belvance, the credibility level must be a number from 1 to 100 (option -c or --CI), got ";
  const std::vector<std::pair<std::vector<std::string>, std::string>> numbers = {
      {{"-b", "abc"}, "abc"},   {{"-b", "1e99"}, "1e99"},       {{"-b", "-4"}, "-4"},     {{"--burnin", "2.5"}, "2.5"},
      {{"-b", " 3"}, " 3"},     {{"-b", "3x"}, "3x"},           {{"-b", ""}, ""},         {{"-b", "2147483648"}, "2147483648"},
      {{"-c", "nan"}, "nan"},   {{"-c", "-1"}, "-1"},           {{"--CI", "0"}, "0"},     {{"-c", "0.5"}, "0.5"},
      {{"-c", "101"}, "101"},   {{"-c", "inf"}, "inf"},         {{"-c", "0x50"}, "0x50"}, {{"-c", "95%"}, "95%"},
      {{"-c", "1e3"}, "1e3"},   {{"-c", "."}, "."},
  };
  for (const auto& [option, word] : numbers) {
    SCOPED_TRACE(option[0] + " '" + option[1] + "'");
    const Outcome o = RunProgram("belvance", {"-f", "c", option[0], option[1]}, dir.Path());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, (option[0] == "-b" || option[0] == "--burnin" ? burnin : level) + word + "\n");
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(dir.Exists("COV_c.general"));
  }
  for (const Refusal& k : cases) {
    SCOPED_TRACE(k.label);
    const Outcome o = RunProgram("belvance", k.args, dir.Path());
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find(k.message), std::string::npos) << o.err;
    EXPECT_FALSE(dir.Exists("COV_c.general"));
  }
  // A sample file shorter than the parameter record says: the record reader's message.
  const std::string samples = dir.Read("c.chain");
  dir.Write("c.chain", samples.substr(0, samples.size() / 2));
  const Outcome cut = RunProgram("belvance", {"-f", "c"}, dir.Path());
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("truncated"), std::string::npos) << cut.err;
  EXPECT_FALSE(dir.Exists("COV_c.general"));
  dir.Write("c.chain", samples);

  // Help: status 0, nothing written.
  const Outcome help = RunProgram("belvance", {"-h", "-f", "c"}, dir.Path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("Purpose: \t compute mean, standard deviation"), 0u);
  EXPECT_NE(help.out.find("-y or --quorv aWord\t: Say yes or no"), std::string::npos);
  EXPECT_FALSE(dir.Exists("COV_c.general"));
  // Leftover words are reported and the run goes on.
  const Outcome extra = RunProgram("belvance", {"-f", "c", "stray"}, dir.Path());
  EXPECT_EQ(extra.status, 0) << extra.err;
  EXPECT_NE(extra.out.find("non-option ARGV-elements: "), std::string::npos);
  EXPECT_NE(extra.err.find("!stray!\n"), std::string::npos);
}

}  // namespace
