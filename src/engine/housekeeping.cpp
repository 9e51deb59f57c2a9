/*
 * Manages the files and folders of the work folder around a run. At the start, housekeepingStart
 * checks for MASTER.DAT, deletes scratch and then prepareWorkFolder deletes, moves or numbers the
 * previous run according to KeepPreviousRuns. With KeepPreviousRuns = 0, holdPreviousResults first
 * moves STIR.OUT, SIM.OUT and the run log into a held folder. restoreHeldResults brings them back
 * after a failure and releaseHeldResults discards them. During a run, the before-subset, subset
 * and periodloop steps move STIR outputs and reports into named subfolders. housekeepingEnd
 * deletes model and scratch files by the master keep flags, then archives the result into the
 * operation's folder.
 */
#include "engine/housekeeping.h"

#include <filesystem>
#include <initializer_list>
#include <regex>
#include <vector>

#include "core/file_rewrite.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/preprocess.h"
#include "core/run_log.h"
#include "core/stop.h"
#include "engine/run_steps.h"
#include "engine/session.h"
#include "input/readers.h"
#include "models/archives.h"
#include "models/simulation.h"

namespace valto {

namespace fs = std::filesystem;

namespace {

// With KeepPreviousRuns = 1 this folder holds the last run; with 2 the numbered forms
// Previous_run1 to Previous_run5 hold up to five runs.
constexpr const char* kPreviousRun = "Previous_run";

// Failures go into the error code and throw nothing; a missing or non-empty folder stays as it is.
void removeIfEmpty(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec) && fs::is_empty(path, ec)) fs::remove(path, ec);
}

void deleteEach(const std::string& folder, std::initializer_list<const char*> names) {
    for (const char* name : names) deleteMatching(folder, name);
}

void moveEach(const std::string& folder, std::initializer_list<const char*> names,
              const std::string& target) {
    for (const char* name : names) moveMatching(folder, name, target, "");
}

// For example, k = 3 gives "Previous_run3".
std::string previousRunName(int k) {
    return format("%s%d", kPreviousRun, k);
}

// Children are emptied before their parents because emptyAndRemove removes a folder only when it
// is empty: the OP2 subsets go first, then OP2, then OP3, then the top-level Best Strategy.
void emptyOperationTrees(const std::string& folder) {
    const std::string op2 = joinPath(folder, "OP2");
    emptyAndRemove(joinPath(op2, "Subset#1"), {"Best Strategy"});
    emptyAndRemove(joinPath(op2, "Subset#2"), {"Best Strategy"});
    emptyAndRemove(joinPath(op2, "BeforeSubsetHO"), {"Best Strategy"});
    emptyAndRemove(op2, {"Best Strategy"});
    emptyAndRemove(joinPath(folder, "OP3"), {"Best Strategy"});
    emptyAndRemove(joinPath(folder, "Best Strategy"), {});
}

}  // namespace

std::string resultFolderName(int op) {
    return format("OP%d", op);
}

// A folder is removed only if the deletes left it empty, so an unlisted deeper subfolder keeps it
// in place.
void emptyAndRemove(const std::string& folder, std::initializer_list<const char*> subfolders) {
    for (const char* sub : subfolders) {
        const std::string path = joinPath(folder, sub);
        deleteMatching(path, "*.*");
        removeIfEmpty(path);
    }
    deleteMatching(folder, "*.*");
    removeIfEmpty(folder);
}

void prepareWorkFolder(Session& s) {
    const MasterOptions& m = s.problem.master;
    // With stirCreationFlag = 2 the work folder is left untouched.
    if (m.stirCreationFlag == 2) return;
    const std::string& work = s.folders.work;
    // KeepPreviousRuns = 0 discards the previous run entirely, including its operation trees.
    if (m.KeepPreviousRuns == 0) {
        deleteMatching(work, "*.*");
        emptyOperationTrees(work);
    }
    // The working copies and the run log go in every mode, so no move below carries them into an
    // archive.
    deleteEach(work, {"MASTER.001", "STIMULI.001", "msg.$$$"});
    // The old Previous_run is emptied and removed before the current contents move in, so it holds
    // only the last run.
    if (m.KeepPreviousRuns == 1) {
        const std::string previous = joinPath(work, kPreviousRun);
        emptyOperationTrees(previous);
        emptyAndRemove(previous, {});
        moveEach(work,
                 {"*.*", "OP2", "OP3", "Best Strategy", "Subset#1", "Subset#2", "BeforeSubsetHO"},
                 previous);
        // Numbered run folders that the moves took along go back to the top of the work folder.
        for (int k = 1; k <= 5; ++k) moveMatching(previous, previousRunName(k), work, "");
        moveEach(previous, {"msg.$$$", "master.001", "stimuli.001"}, work);
    } else if (m.KeepPreviousRuns == 2) {
        // The first missing slot is taken. For example, with Previous_run1 and Previous_run2
        // present and Previous_run3 absent, free = 3; when all five exist the run stops with exit
        // code 0.
        int free = 0;
        for (int k = 1; k <= 5 && free == 0; ++k)
            if (!fs::exists(joinPath(work, previousRunName(k)))) free = k;
        if (free == 0)
            stopWith(
                "You cannot save more than five runs as specified in data table 4 in "
                "MASTER.DAT (KeepPreviousRuns flag). If you wish to continue saving the "
                "previous runs, rename the SOWORK folder and restart VALTO.",
                0);
        const std::string target = joinPath(work, previousRunName(free));
        moveEach(work,
                 {"*.*", "OP0", "OP1", "OP2", "OP3", "OP4", "Best Strategy", "BeforeSubsetHO",
                  "Subset#1", "Subset#2"},
                 target);
        // Earlier numbered folders that the "*.*" move took into the new one are moved back out.
        for (int k = 1; k <= 4; ++k) moveMatching(target, previousRunName(k), work, "");
    }
    // Leftover empty folders are removed.
    removeIfEmpty(joinPath(work, kPreviousRun));
    removeIfEmpty(joinPath(work, previousRunName(1)));
}

void housekeepingStart(Session& s) {
    if (!fileExists(s.folders.data, "MASTER.DAT")) stopWith("You must create MASTER.DAT.", 0);
    // In the automated category MASTER.DAT is not preprocessed or read here; s.problem.master must
    // already hold it.
    if (s.category != kCategoryAutomated) {
        preprocess(s, "MASTER.DAT", "MASTER.001");
        readMasterDat(s);
    }
    const MasterOptions& m = s.problem.master;
    // The other keep options move the previous run aside themselves.
    // Scratch of a run that was cut short goes first, so that no move takes it along.
    deleteSpareOutputs(s.folders.work);
    deleteRetiredFiles(s.folders.work);
    // This must come before prepareWorkFolder, which with KeepPreviousRuns = 0 deletes "*.*" in
    // the work folder; the held results survive it.
    if (m.KeepPreviousRuns == 0 && m.stirCreationFlag != 2) holdPreviousResults(s);
    prepareWorkFolder(s);
}

namespace {

// The result files set aside at the start and given back if the run fails.
constexpr const char* kHeldResults[] = {"STIR.OUT", "SIM.OUT"};

}  // namespace

void holdPreviousResults(Session& s) {
    const std::string held = joinPath(s.folders.work, kHeldResultsFolder);
    // What an interrupted run held is kept unless there is a newer result to hold.
    for (const char* name : kHeldResults)
        if (fileExists(s.folders.work, name)) moveMatching(s.folders.work, name, held, "");
    if (fileExists(s.folders.work, kRunLogName))
        moveMatching(s.folders.work, kRunLogName, held, "");
}

void releaseHeldResults(Session& s) {
    emptyAndRemove(joinPath(s.folders.work, kHeldResultsFolder), {});
}

void restoreHeldResults(Session& s) {
    const std::string& work = s.folders.work;
    const std::string held = joinPath(work, kHeldResultsFolder);
    // With nothing held there is nothing to restore.
    if (!std::filesystem::is_directory(held)) return;
    // A held result returns only where the failed run left none, so a newer result is never
    // overwritten.
    for (const char* name : kHeldResults)
        if (!fileExists(work, name)) moveMatching(held, name, work, "");
    // The log is closed first so its text is on disk. The held log and then the failed run's log
    // are written back as one file. A file that cannot be read adds nothing, because both strings
    // start empty.
    if (fileExists(held, kRunLogName)) {
        s.log.closeQuietly();
        std::string previous, failed;
        readWholeFile(joinPath(held, kRunLogName), previous);
        if (fileExists(work, kRunLogName)) readWholeFile(joinPath(work, kRunLogName), failed);
        File log = openOrStop(work, kRunLogName, "wb");
        const std::string whole = previous + failed;
        log.write(whole.data(), whole.size());
        log.close();
        deleteFile(held, kRunLogName);
    }
    // Whatever is still held is then discarded with the folder.
    releaseHeldResults(s);
}

// The earlier runs' folders that a move of "*.*" took into the result folder go back to the
// work folder (with KeepPreviousRuns = 0 "Previous_run" is emptied instead); in an automated run
// so do the other operations' result folders.
namespace {

// The generation, trial or cycle files an operation may leave: STIR_001.$$$ and on.
constexpr int kMaxGenerationFiles = 999;

// target is the operation's result folder. Folders that belong at the top of the work folder come
// back out of it.
void restorePreviousRuns(Session& s, int op, const std::string& target) {
    const std::string& work = s.folders.work;
    if (s.problem.master.KeepPreviousRuns == 0) {
        emptyOperationTrees(joinPath(target, kPreviousRun));
        emptyAndRemove(joinPath(target, kPreviousRun), {});
    } else {
        moveMatching(target, kPreviousRun, work, "");
    }
    for (int k = 1; k <= 5; ++k) moveMatching(target, previousRunName(k), work, "");
    // In an automated run, the other operations' OP0 to OP4 folders go back; the folder of op
    // itself stays.
    if (s.category == kCategoryAutomated)
        for (int other = 0; other <= 4; ++other)
            if (other != op) moveMatching(target, resultFolderName(other), work, "");
}

}  // namespace

// For example, op = 1 archives into "OP1". The STIR and SIM results are copied back afterwards, so
// the work folder still holds the latest result.
void archiveSimulationRun(Session& s, int op) {
    const std::string& work = s.folders.work;
    const std::string folderName = resultFolderName(op);
    const std::string target = joinPath(work, folderName);
    moveMatching(work, "*.*", target, "");
    moveEach(work, {"Simulation_status_OP0.$$$", "Simulation_status_OP1.$$$"}, target);
    for (const char* name : {"STIR.OUT", "STIR_OBJ.OUT", "SIM.OUT"})
        copyFile(target, name, work, name);
    // The run log stays in the work folder so that the run's completion lines follow its start
    // line in one file.
    moveMatching(target, "msg.$$$", work, "");

    restorePreviousRuns(s, op, target);

    // The input files are copied only when archiveInputs is set.
    if (s.problem.master.archiveInputs)
        for (const char* name : {"STIMULI.DAT", "CONSTRAINTS.DAT", "RHS.DAT", "OBJECTIVES.DAT",
                                 "MASTER.DAT", "STIR.DAT"})
            copyFile(s.folders.data, name, target, name);
}

namespace {

// The result folder of an OP2 or OP3 run: everything but the run log, the report and the STIR
// results moves into "OP2" (or "OP3"); the generation (or trial) files do not go with it.
void archiveOptimizationRun(Session& s, int op) {
    const std::string& work = s.folders.work;
    const MasterOptions& m = s.problem.master;
    // Scratch is deleted before the moves so it is not archived.
    deleteEach(work, {"ZoneViolation.OUT", "STIR_objlist.$$$", "STIR_ranked.$$$",
                      "STIR_ranked_ObjList.$$$", "STIR000_Rank.$$$", "STIR000_RankOBJ.$$$",
                      "STIR_statistic.$$$"});
    // For example, periodloops = 2 deletes WellsJustActivated001.$$$ and
    // WellsJustActivated002.$$$; k = 10 would give WellsJustActivated0010.$$$.
    if (op == 2 && m.periodloops > 0) {
        deleteEach(work, {"LoopStatus.$$$", "CONC1.UCN", "CONC2.UCN", "savelast2.fil",
                          "savelast1.fil", "WellsAllActivated.$$$"});
        for (int k = 1; k <= m.periodloops; ++k)
            deleteFile(work, format("WellsJustActivated00%d.$$$", k));
    }
    const std::string target = joinPath(work, resultFolderName(op));
    // Best Strategy is moved by name; the "*.*" move after it takes the files.
    moveMatching(work, "Best Strategy", target, "");
    moveMatching(work, "*.*", target, "");
    moveMatching(target, "msg.$$$", work, "");
    // Subset ranking files that are to be kept are spared by the clean-up of the STIR scratch.
    const bool keepRanking = op == 2 && m.keepSubsetFiles;
    // The ranking files wait in the work folder while the STIR*.$$$ patterns below would match
    // them, then return.
    if (keepRanking) moveMatching(target, "STIR_RankOn*.$$$", work, "");
    if (!m.KeepGenTrialCycleFiles)
        deleteEach(target, {"STIR_*.$$$", "STIR_0*.$$$", "STIR*.$$$", "STIR_00*.$$$"});
    if (keepRanking) moveMatching(work, "STIR_RankOn*.$$$", target, "");
    // HO.OUT goes back to the work folder and is copied into the target below, so both hold it.
    moveMatching(target, "HO.OUT", work, "");
    deleteEach(target, {"STIR_001_RANK.$$$", "STIR_001_RANK_OBJ.$$$"});
    for (const char* name : {"HO.OUT", "STIR.OUT", "STIR_OBJ.OUT"})
        copyFile(work, name, target, name);
    for (const char* name : {"STIR.OUT", "STIR_OBJ.OUT"}) copyFile(target, name, work, name);
    restorePreviousRuns(s, op, target);
    if (m.archiveInputs) {
        for (const char* name : {"STIMULI.DAT", "CONSTRAINTS.DAT", "RHS.DAT", "OBJECTIVES.DAT",
                                 "MASTER.DAT", "STIR.DAT"})
            copyFile(s.folders.data, name, target, name);
        // The heuristic's own data file is copied: GA.DAT for OP2, SA.DAT for OP3.
        copyFile(s.folders.data, op == 2 ? "GA.DAT" : "SA.DAT", target,
                 op == 2 ? "GA.DAT" : "SA.DAT");
        if (s.heuristics.tabu.read) copyFile(s.folders.data, "TS.DAT", target, "TS.DAT");
    }
}

// Every file of the folder whose whole name matches, in one pass over the folder.
void deleteNamesMatching(const std::string& folder, const std::regex& pattern) {
    // Names are collected first and deleted after the loop, so the folder is not changed while it
    // is iterated; an unreadable folder yields no names.
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, pattern)) names.push_back(name);
    }
    for (const std::string& name : names) deleteFile(folder, name);
}

// "STIR_%03d.$$$", "STIR_%03d_OBJ.$$$" and "STIR_%03d_STAT.$$$" of every generation or trial.
void deleteGenerationFiles(const std::string& work) {
    // Matching ignores case. For example, STIR_001.$$$ and STIR_1000_OBJ.$$$ match, while
    // STIR_01.$$$ and STIR_001OBJ.$$$ do not.
    static const std::regex generationFile(R"(STIR_[0-9]{3,}(_OBJ|_STAT)?\.\$\$\$)",
                                           std::regex::icase);
    deleteNamesMatching(work, generationFile);
}

// The subset ranking files: "STIR_RankOnFeasible%04d.$$$" and "STIR_RankOnOBJ%04d.$$$" of every
// subset, "STIR_RankOnOBJ_sum.$$$" and "SubsetRecord.$$$".
void deleteSubsetRanking(const std::string& work) {
    // For example, STIR_RankOnOBJ0001.$$$ matches; the _sum file does not, so it is named below.
    static const std::regex rankingFile(R"(STIR_RankOn(Feasible|OBJ)[0-9]{4,}\.\$\$\$)",
                                        std::regex::icase);
    deleteNamesMatching(work, rankingFile);
    deleteEach(work, {"STIR_RankOnOBJ_sum.$$$", "SubsetRecord.$$$"});
}

// Moves what a subset or periodloop leaves into its target folder.
void commonArchive(Session& s, const std::string& target, int simulations) {
    const std::string& work = s.folders.work;
    const MasterOptions& m = s.problem.master;
    moveMatching(work, "Updates.$$$", target, "");
    // For each simulation 0 to simulations, its files move when any keep flag is set. For example,
    // n = 12 gives MH000012.ATF and ZoneViolation012.OUT.
    if (m.keepATF || m.KeepZV || m.keepWellFile) {
        for (int n = 0; n <= simulations; ++n) {
            for (const char* prefix : {"MH", "MR", "MD", "MS", "MC", "Mass", "MW", "UserOBJ", "DV"})
                moveMatching(work, format("%s%06d.ATF", prefix, n), target, "");
            moveMatching(work, format("ZoneViolation%03d.OUT", n), target, "");
            if (!s.problem.stimuli.wellFile.empty())
                moveMatching(work, keptWellFileName(s.problem.stimuli.wellFile, n, 0), target, "");
        }
    }
    // Numbers run from 1 to kMaxGenerationFiles. For example, k = 7 gives STIR_007_OBJ.$$$ and
    // STIR_ELITE007.$$$.
    if (m.KeepGenTrialCycleFiles) {
        moveMatching(work, "STIR_001RankOBJ.$$$", target, "");
        for (int k = 1; k <= kMaxGenerationFiles; ++k)
            for (const char* form :
                 {"STIR_%03d.$$$", "STIR_%03d_OBJ.$$$", "STIR_%03dOBJ.$$$", "STIR_%03d_STAT.$$$",
                  "STIR_STAT_%03d.$$$", "STIR_ELITE%03d.$$$", "STIR_ELITE%03dOBJ.$$$"})
                moveMatching(work, format(form, k), target, "");
    }
}

}  // namespace

void housekeepingBeforeSubset(Session& s) {
    const std::string& work = s.folders.work;
    const std::string target = joinPath(work, "BeforeSubsetHO");
    // STIR.OUT rows are appended to STIR_ALL.OUT before STIR.OUT moves away.
    if (fileExists(work, "STIR.OUT"))
        appendStirRows(joinPath(work, "STIR_ALL.OUT"), joinPath(work, "STIR.OUT"),
                       stirLayout(s.problem), 1);
    // The report of the run before the subsets goes with its STIR files.
    copyFile(work, "HO.out", work, "HO.OUT.$$$");
    moveEach(work,
             {"STIR.OUT", "STIR_beforeSubsetSO_Statistics.$$$", "STIR_OP2_beforeSubsetSO_OBJ.$$$",
              "STIR_OBJ.OUT", "STIR_STAT.OUT", "Best Strategy"},
             target);
    // The report reaches the target as HO.OUT, and its temporary copy is then deleted.
    if (fileExists(work, "HO.OUT.$$$")) {
        copyFile(work, "HO.OUT.$$$", target, "HO.OUT");
        deleteFile(work, "HO.OUT.$$$");
    }
}

void housekeepingSubset(Session& s, int n) {
    const std::string& work = s.folders.work;
    // For example, n = 2 targets "Subset#2" and names the copies STIR_subset#2.OUT and the like.
    const std::string target = joinPath(work, format("Subset#%d", n));
    if (fileExists(work, "STIR.OUT"))
        appendStirRows(joinPath(work, "STIR_ALL.OUT"), joinPath(work, "STIR.OUT"),
                       stirLayout(s.problem), 1);
    moveMatching(work, "Best Strategy", target, "");
    const struct {
        const char* from;
        const char* to;
    } copies[] = {{"STIR.OUT", "STIR_subset#%d.OUT"},
                  {"STIR_OBJ.OUT", "STIR_OBJ_subset#%d.OUT"},
                  {"STIR_STAT.OUT", "STIR_STAT_subset#%d.OUT"}};
    for (const auto& c : copies) {
        const std::string name = format(c.to, n);
        // An output that this subset did not write is skipped.
        if (!fileExists(work, c.from)) continue;
        copyFile(work, c.from, work, name);
        moveMatching(work, name, target, "");
    }
    deleteEach(work, {"STIR_ranked.$$$", "STIR_001_RANK.$$$", "STIR_001_RANK_OBJ.$$$"});
    const std::string report = format("HO%d.OUT", n);
    // The report is kept as HOn.OUT both in the work folder and in the target.
    if (fileExists(work, "HO.out")) {
        copyFile(work, "HO.out", work, report);
        copyFile(work, report, target, report);
    }
    // STIR.OUT moves only after its renamed copy, so the target holds both.
    moveMatching(work, "STIR.OUT", target, "");
    commonArchive(s, target, s.problem.stimuli.NSIMS);
}

void housekeepingPeriodloop(Session& s, int n) {
    const std::string& work = s.folders.work;
    const int loops = s.problem.master.periodloops;
    const std::string target = joinPath(work, format("Periodloop #%d", n));
    moveMatching(work, "STIR_*.OUT", target, "");
    moveMatching(work, "STIR.OUT", target, "");
    // Only the last loop copies its STIR results back to the work folder; earlier loops remove
    // STIR.OUT.
    if (n == loops)
        for (const char* name : {"STIR.OUT", "STIR_OBJ.OUT"}) copyFile(target, name, work, name);
    const std::string report = format("HO%d.OUT", n);
    copyFile(work, report, target, report);
    // The loop's report HOn.OUT also becomes the current HO.OUT.
    copyFile(work, report, work, "HO.OUT");
    if (n < loops) deleteFile(work, "STIR.OUT");
    commonArchive(s, target, s.problem.stimuli.NSIMS);
}

void housekeepingEnd(Session& s) {
    const std::string& work = s.folders.work;
    const std::string& data = s.folders.data;
    const MasterOptions& m = s.problem.master;
    const StimuliModel& st = s.problem.stimuli;
    const int op = s.problem.stimuli.OP;

    // All deletes come before the archive step at the end, so the archived folder receives none of
    // this scratch.
    deleteSpareOutputs(work);
    deleteRetiredFiles(work);
    if (!m.keepModflowFiles) {
        deleteEach(work, {"conv.$$$", "delc.$$$", "delr.$$$", "drain.$$$", "ghb.$$$", "head.$$$",
                          "Ib1.$$$", "river.$$$", "stream.$$$", "wellmass.$$$", "MODFNAME.NAM",
                          "modfl*.*", "CP*.*", "modoptions.dat", "SEAWAT.DAT", "$file.umt"});
        if (!st.wellFile.empty()) deleteFile(work, st.wellFile);
        if (!st.streamFile.empty()) deleteFile(work, st.streamFile);
        deleteMatching(data, "$file.umt");
    }
    if (!m.keepMt3dmsFiles) {
        deleteEach(work, {"wellmass.in", "wellmass.out", "MT3D*.*", "MT3D.cnf", "MT3D001.mas",
                          "MT3D002.mas"});
        // Indices run from lo() to hi(); empty names are skipped.
        for (long k = st.mt3dmsFiles.lo(); k <= st.mt3dmsFiles.hi(); ++k)
            if (!st.mt3dmsFiles[k].empty()) deleteFile(work, st.mt3dmsFiles[k]);
    }
    if (!m.keepWorkingCopies) deleteMatching(work, "*.001");
    if ((op == 2 || op == 3) && !m.KeepGenTrialCycleFiles) deleteGenerationFiles(work);
    if (op == 2)
        deleteEach(work, {"STIR_ELITE*.$$$", "STIR_ELITE*_MR*.$$$", "STIR_ELITE*_MR*_OBJ.$$$"});
    deleteEach(work, {"STIR_G*.*", "STIR_n*.*"});
    if (op == 2 && !m.keepSubsetFiles) deleteSubsetRanking(work);
    if (op == 2) {
        deleteEach(work, {"STIR_beforeGASimulation.$$$", "STIR_NoInitialPop.$$$",
                          "STIR_OBJList_GASimulation_temp.$$$", "STIR_ranked.$$$",
                          "STIR_ranked_ObjList.$$$", "SubsetRecord.$$$", "STIR.$$$",
                          "STIR001_RANK_OBJ.$$$", "STIR_ELITES.$$$", "STIR_ELITES_OBJ.$$$",
                          "STIR_subset.OUT", "STIR001_RANK.$$$", "VALTO_MR2.$$$"});
        deleteEach(work, {"STIR_statistic.$$$", "STIR.$$$", "STIR_initial.$$$", "STIR_NoMinMax.$$$",
                          "STIR_OBJ.$$$", "STIR_objList.$$$", "Temp_STIR.$$$", "Result.SIM",
                          "TESTVAR.$$$", "TRAINVAR.$$$", "ZoneViolation.OUT", "VALTO.SIM"});
    }
    // The removal index is stored negated. For example, -2 deletes mt3dmsFiles[2] from the data
    // folder; zero or a positive value deletes nothing.
    const long long removal = -static_cast<long long>(m.mt3dmsFileRemoval);
    if (removal >= 1 && removal <= st.mt3dmsFiles.hi() && st.mt3dmsFiles.allocated())
        deleteFile(data, st.mt3dmsFiles[removal]);
    if ((op == 0 || op == 1) && s.archiveMark && !m.keepATF)
        for (int n = 0; n <= st.NSIMS; ++n)
            for (const char* prefix : {"MH", "MR", "MD", "MS", "MC", "Mass", "UserOBJ"})
                deleteFile(work, format("%s%06d.ATF", prefix, n));
    // For example, "%s0%d" with 29999 gives MH029999.ATF.
    for (int n : {29999, 30000})
        for (const char* prefix : {"MH", "MR", "MD", "MS", "MC", "Mass", "UserOBJ", "MW"})
            deleteFile(work, format("%s0%d.ATF", prefix, n));
    // "%6d" with 999999 gives MH999999.ATF.
    if (op == 3)
        for (const char* prefix : {"MH", "MR", "MD", "MS", "MC", "Mass", "UserOBJ"})
            deleteFile(work, format("%s%6d.ATF", prefix, 999999));
    deleteEach(work,
               {"RateSIM.$$$", "tempData.$$$", "TEMP.DAT", "Simulation_Config.$$$",
                "DuplicateFlag.$$$", "SubsetRecord.$$$", "VALTO.SIM", "WellsJustActivated.$$$",
                "TEMP*.*", "AUTOMT3D.$$$", "userSVs.out", "STIR_OBJ_temp.$$$", "OPT.OUT"});
    deleteEach(data, {"SIMULAT.SUP", "TQVHED02.MAP", "TQVHED01.MAP", "PREOPT.SUP", "MODFSUP.MFS"});

    // A stochastic OP0 run is not archived here.
    if ((op == 0 && !s.problem.stochastic.active) || op == 1) archiveSimulationRun(s, op);
    if (op == 2 || op == 3) archiveOptimizationRun(s, op);
}

void releaseRunArrays(Session& s) {
    const int op = s.problem.stimuli.OP;
    if (op == 0 && !s.problem.stochastic.active) housekeepingEnd(s);
    if (op == 2) {
        deleteEach(s.folders.work,
                   {"STIR_RankOnOBJ_sum.$$$", "SubsetRecord.$$$", "STIR_RankOnFeasible_sum.$$$"});
        // "%3d" pads with spaces, so n = 5 deletes both STIR_005.$$$ and "STIR_  5.$$$".
        for (int n = 1; n <= 100; ++n) {
            deleteFile(s.folders.work, format("STIR_%03d.$$$", n));
            deleteFile(s.folders.work, format("STIR_%3d.$$$", n));
        }
    }
}

}  // namespace valto
