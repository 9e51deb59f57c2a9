// Random fields made as a run makes them: the line set-up (TBM1.OUT, TBM1.END) at the first
// generation, then per field the 16 line files, TBM3.OUT and the field file, all in FOLDER.
//
//   field_generation FOLDER NROW NCOL CELL TYPE VARIANCE LAMBDA MEAN SEED FILE FORMAT [COUNT]
//
// Square cells of size CELL; COUNT fields (default 1), field k written as FILE with k before the
// extension when COUNT > 1. Prints the wall time of the first generation (with the set-up) and
// the mean of the others.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/folders.h"
#include "core/front_end.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "stochastic/random_field.h"
#include "stochastic/smi_file.h"

using namespace valto;

int main(int argc, char** argv) {
    if (argc < 12) {
        std::fprintf(stderr,
                     "usage: %s FOLDER NROW NCOL CELL TYPE VARIANCE LAMBDA MEAN SEED FILE FORMAT "
                     "[COUNT]\n",
                     argv[0]);
        return 2;
    }
    SilentFrontEnd ui;
    RunContext s(ui);
    s.folders.work = argv[1];
    StimuliModel& st = s.problem.stimuli;
    st.NROW = std::atoi(argv[2]);
    st.NCOL = std::atoi(argv[3]);
    const double cell = std::atof(argv[4]);
    FieldSettings p;
    p.covarianceType = std::atoi(argv[5]);
    p.variance = std::atof(argv[6]);
    p.correlationLength = std::atof(argv[7]);
    p.mean = std::atof(argv[8]);
    s.random.seed(static_cast<uint32_t>(std::atol(argv[9])));
    const std::string file = argv[10];
    if (!parseFieldFormat(argv[11], p.format)) {
        std::fprintf(stderr, "not a field format: %s\n", argv[11]);
        return 2;
    }
    const int count = argc > 12 ? std::atoi(argv[12]) : 1;
    for (const auto& [name, n] : {std::pair{"DELR.$$$", st.NCOL}, std::pair{"DELC.$$$", st.NROW}}) {
        File f = openOrStop(s.folders.work, name, "wt");
        for (int i = 0; i < n; ++i) f.printf("\n%35.7lf", cell);
    }
    FieldGenerator generator(s);
    double first = 0, rest = 0;
    for (int k = 1; k <= count; ++k) {
        p.file = count > 1 ? realizationFileName(file, k) : file;
        const auto start = std::chrono::steady_clock::now();
        generator.generate(p);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        (k == 1 ? first : rest) += took.count();
    }
    std::printf("first field (with the line set-up): %.3f s\n", first);
    if (count > 1) std::printf("later fields: %.3f s each\n", rest / (count - 1));
    return 0;
}
