// Cell-by-cell budget files read back record by record: headers in full and compact form,
// and values that close the water balance of every cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "flow_test_model.h"

namespace valto::flow::testing {
namespace {

// Matches the "2 3 4" in m.bas: 2 layers, 3 rows and 4 columns, so 24 cells.
constexpr int kLay = 2, kRow = 3, kCol = 4;
constexpr int kCells = kLay * kRow * kCol;

// Two layers, transient, constant heads along column 1 of layer 1, a well in layer 2, a
// river cell and recharge; every package saves its budget on unit 50.
FlowTestModel budgetModel(bool compact) {
    // The compact flag only adds the "COMPACT BUDGET FILES" line to the output-control file; every
    // other input is the same for both runs.
    FlowTestModel m;
    // One period of length 10 in 2 steps with multiplier 1.0, which gives the step length of 5 and
    // the times checked for the compact headers; column 1 of layer 1 is marked -1 (constant head).
    m.files["m.bas"] =
        "budget file test\n\n2 3 4 1 4\nFREE\n0 0\n"
        "INTERNAL 1 (FREE) -1\n-1 1 1 1\n-1 1 1 1\n-1 1 1 1\nCONSTANT 1\n-999\n"
        "CONSTANT 10.0\nCONSTANT 10.0\n10.0 2 1.0\n";
    // CONSTANT 100 and CONSTANT 50 are the column and row widths, so each cell covers 5000, the
    // area used in the recharge check.
    m.files["m.bcf"] =
        "0 50 -888 0 1 1 0\n0 0\nCONSTANT 1\nCONSTANT 100\nCONSTANT 50\n"
        "CONSTANT 0.001\nCONSTANT 200\nCONSTANT 0.01\nCONSTANT 0.002\nCONSTANT 300\n";
    // The 50 after the entry count in each package sends its flows to unit 50; the well is at
    // layer 2, row 2, column 4.
    m.files["m.wel"] = "1 50\n1\n2 2 4 -150.0\n";
    m.files["m.riv"] = "1 50\n1\n1 3 3 9.0 40.0 8.0\n";
    m.files["m.rch"] = "1 50\n1\nCONSTANT 0.002\n";
    m.files["m.pcg"] =
        "        50        30         1\n"
        "    1.0E-9    1.0E-6       1.0         2         0         0       1.0\n";
    m.files["m.oc"] = std::string(compact ? "COMPACT BUDGET FILES\n" : "") +
                      "PERIOD 1 STEP 1\n    SAVE BUDGET\nPERIOD 1 STEP 2\n    SAVE BUDGET\n";
    // Binds unit 50 to budget.cbc as a binary data file.
    m.files["modfname.nam"] =
        "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nWEL 12 m.wel\nRIV 14 m.riv\nRCH 18 m.rch\n"
        "OC 22 m.oc\nPCG 23 m.pcg\nDATA(BINARY) 50 budget.cbc\n";
    return m;
}

// One record of the file, values spread over the grid (list entries summed per cell).
struct Record {
    // The step and period from the record header.
    int kstp = 0, kper = 0;
    std::string text;
    // nlay is stored as read and is negative in the compact form.
    int ncol = 0, nrow = 0, nlay = 0;
    int type = 0;  // 0 full form
    float delt = 0, pertim = 0, totim = 0;
    // Always ncol*nrow*|nlay| values, whatever the record type, so all records can be compared
    // cell by cell.
    std::vector<double> cells;
    std::vector<std::pair<int, float>> list;  // ITYPE 2 entries
};

// Reads native-order integers and floats from a byte string in sequence; it keeps a reference, so
// the string must outlive the reader.
class Reader {
  public:
    explicit Reader(const std::string& bytes) : b_(bytes) {}
    bool done() const { return at_ >= b_.size(); }
    std::int32_t integer() { return take<std::int32_t>(); }
    float real() { return take<float>(); }
    std::string text(std::size_t n) {
        EXPECT_LE(at_ + n, b_.size());
        std::string s = b_.substr(at_, n);
        at_ += n;
        return s;
    }

  private:
    template <typename T>
    T take() {
        T v{};
        // An overrun is reported but not stopped: the value stays zero and at_ still advances, so
        // done() ends the read loop.
        EXPECT_LE(at_ + sizeof v, b_.size());
        if (at_ + sizeof v <= b_.size()) std::memcpy(&v, b_.data() + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }
    const std::string& b_;
    std::size_t at_ = 0;
};

// Each record opens with kstp, kper, a 16-character label, ncol, nrow and nlay; a negative nlay
// adds a type and three times, while a full record has none and keeps type 0.
std::vector<Record> readBudgetFile(const std::string& bytes) {
    std::vector<Record> records;
    Reader in(bytes);
    while (!in.done()) {
        Record r;
        r.kstp = in.integer();
        r.kper = in.integer();
        r.text = in.text(16);
        r.ncol = in.integer();
        r.nrow = in.integer();
        r.nlay = in.integer();
        int layers = std::abs(r.nlay);
        // For example, nlay of -2 in a compact record gives 4*3*2 = 24 values.
        int n = r.ncol * r.nrow * layers;
        // Guards against a negative product from bad dimensions.
        r.cells.assign(std::max(n, 0), 0.0);
        if (r.nlay < 0) {
            r.type = in.integer();
            r.delt = in.real();
            r.pertim = in.real();
            r.totim = in.real();
        }
        // Types 0 and 1 both hold one value per cell.
        if (r.type == 0 || r.type == 1) {
            for (int c = 0; c < n; ++c) r.cells[c] = in.real();
        } else if (r.type == 2) {
            // Type 2 holds a count, then pairs of a one-based node and a rate; a node outside 1..n
            // is kept in list but not spread over the cells.
            int count = in.integer();
            for (int e = 0; e < count; ++e) {
                int node = in.integer();
                float q = in.real();
                r.list.push_back({node, q});
                if (node >= 1 && node <= n) r.cells[node - 1] += q;
            }
        } else if (r.type == 3 || r.type == 4) {
            // Types 3 and 4 hold one value per row and column: type 3 gives a layer for each
            // first, and type 4 puts all values in layer 1.
            int columns = r.ncol * r.nrow;
            std::vector<int> layer(columns, 1);
            if (r.type == 3) {
                for (int c = 0; c < columns; ++c) layer[c] = in.integer();
            }
            for (int c = 0; c < columns; ++c) r.cells[(layer[c] - 1) * columns + c] += in.real();
        } else {
            // The size of an unknown record cannot be known, so reading stops here.
            ADD_FAILURE() << "unknown record type " << r.type;
            break;
        }
        records.push_back(r);
    }
    return records;
}

TEST(BudgetFileTest, RecordsReadBackAndCloseTheBalanceOfEveryCell) {
    // The eight terms in the order each step writes them; the checks below index records by this
    // order.
    const char* const fullTexts[] = {"         STORAGE", "   CONSTANT HEAD", "FLOW RIGHT FACE ",
                                     "FLOW FRONT FACE ", "FLOW LOWER FACE ", "           WELLS",
                                     "   RIVER LEAKAGE", "        RECHARGE"};
    // Storage and face flows use type 1, constant heads, wells and river use type 2, and recharge
    // uses type 4.
    const int compactTypes[] = {1, 2, 1, 1, 1, 2, 2, 4};
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        FlowTestModel m = budgetModel(compact);
        RunResult run = m.run();
        ASSERT_EQ(run.status, 0) << run.errors;
        auto records = readBudgetFile(m.read("budget.cbc"));
        ASSERT_EQ(records.size(), 16u);  // 8 terms at each of 2 steps
        for (std::size_t k = 0; k < records.size(); ++k) {
            const Record& r = records[k];
            std::size_t t = k % 8;
            EXPECT_EQ(r.kstp, static_cast<int>(k / 8) + 1);
            EXPECT_EQ(r.kper, 1);
            EXPECT_EQ(r.text, fullTexts[t]);
            EXPECT_EQ(r.ncol, kCol);
            EXPECT_EQ(r.nrow, kRow);
            EXPECT_EQ(r.nlay, compact ? -kLay : kLay);
            EXPECT_EQ(r.type, compact ? compactTypes[t] : 0);
            if (compact) {
                EXPECT_FLOAT_EQ(r.delt, 5.0f);
                EXPECT_FLOAT_EQ(r.pertim, 5.0f * r.kstp);
                EXPECT_FLOAT_EQ(r.totim, 5.0f * r.kstp);
            }
        }
        // The well record holds the pumping rate at its cell: layer 2, row 2, column 4.
        const Record& wells = records[5];
        if (compact) {
            ASSERT_EQ(wells.list.size(), 1u);
            // The node is one-based: 12 cells per layer plus 4 per row plus column 4 gives 20,
            // which is index 19 in cells.
            EXPECT_EQ(wells.list[0].first, 1 * kRow * kCol + 1 * kCol + 4);
        }
        EXPECT_FLOAT_EQ(wells.cells[1 * kRow * kCol + 1 * kCol + 3], -150.0f);
        // Recharge: rate times area, in the top layer.
        EXPECT_FLOAT_EQ(records[7].cells[5], 0.002f * 100 * 50);

        // Each variable-head cell gains through its faces what its boundary terms and
        // storage give: the records are the budget terms themselves.
        for (std::size_t step = 0; step < 2; ++step) {
            // Points at the first of this step's eight records, so r[t] is term t of fullTexts.
            const Record* r = &records[step * 8];
            double largest = 0, worst = 0;
            for (int c = 0; c < kCells; ++c) {
                // For example, c = 17 gives column 1, row 1 and layer 1 (0-based).
                int j = c % kCol, i = (c / kCol) % kRow, k = c / (kRow * kCol);
                if (k == 0 && j == 0) continue;  // constant head
                double in = r[0].cells[c] + r[5].cells[c] + r[6].cells[c] + r[7].cells[c];
                // A face record at c is flow out of c to the next column, row or layer, so the
                // same record one neighbour back is flow into c.
                if (j > 0) in += r[2].cells[c - 1];
                in -= r[2].cells[c];
                if (i > 0) in += r[3].cells[c - kCol];
                in -= r[3].cells[c];
                if (k > 0) in += r[4].cells[c - kRow * kCol];
                in -= r[4].cells[c];
                worst = std::max(worst, std::fabs(in));
                largest = std::max(largest, std::fabs(r[2].cells[c]));
            }
            // The bound scales with the largest right-face flow, and the absolute floor covers
            // cells with almost no flow.
            EXPECT_LT(worst, 1e-5 * largest + 1e-4) << "step " << step + 1;
            // Constant heads supply what the other terms take out in total.
            double total = 0;
            // Face flows cancel between neighbours over the whole grid, so storage, constant
            // heads, wells, river and recharge together sum to about zero.
            for (int t : {0, 1, 5, 6, 7}) {
                for (double v : r[t].cells) total += v;
            }
            EXPECT_NEAR(total, 0.0, 1e-3);
        }
    }
}

}  // namespace
}  // namespace valto::flow::testing
