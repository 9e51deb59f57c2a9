/*
 * Encodes and decodes the messages between rank 0 and the workers as flat byte strings, and runs a
 * worker's side of a simulation in its scratch folder. Writer appends 8-byte integers and doubles
 * in host byte order and length-prefixed strings. Reader consumes them in the same order and
 * throws runtime_error when the message runs short, so each encode/decode pair must list its
 * fields identically. ScratchFolder::setUp fills the folder with the model once. Each run then
 * sets aside the outputs the previous run left, writes its inputs, runs flow and possibly
 * transport through timedRun, and gathers the requested outputs by a case-insensitive match.
 */
#include "parallel/remote_protocol.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/file_rewrite.h"
#include "core/folders.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "models/simulation.h"
#include "models/simulators.h"

namespace valto {

namespace {

class Writer {
  public:
    // The value's raw bytes are copied, so both ends must share the integer and double
    // representation. Bools go through here as 0 or 1.
    void number(int64_t v) { raw(&v, sizeof v); }
    void real(double v) { raw(&v, sizeof v); }
    void text(const std::string& s) {
        // "ab" becomes 10 bytes: the length 2 as 8 bytes, then 'a' and 'b'.
        number(static_cast<int64_t>(s.size()));
        out_ += s;
    }
    void files(const std::vector<FileBytes>& files) {
        number(static_cast<int64_t>(files.size()));
        for (const FileBytes& f : files) {
            text(f.name);
            text(f.bytes);
        }
    }
    // Moves the buffer out, leaving the Writer empty.
    std::string take() { return std::move(out_); }

  private:
    void raw(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
    std::string out_;
};

// A message that is cut short or malformed is a fault of the transport, not of the user's input.
class Reader {
  public:
    // Only a reference is kept, so the message must outlive the Reader. Each decode function keeps
    // it in scope for the whole decode.
    explicit Reader(const std::string& in) : in_(in) {}
    int64_t number() {
        int64_t v = 0;
        raw(&v, sizeof v);
        return v;
    }
    double real() {
        double v = 0;
        raw(&v, sizeof v);
        return v;
    }
    std::string text() {
        const int64_t n = number();
        // at_ never passes in_.size(), so the subtraction cannot wrap. A negative or too-long
        // length throws before any substr.
        if (n < 0 || static_cast<size_t>(n) > in_.size() - at_)
            throw std::runtime_error("a worker message is cut short");
        std::string s = in_.substr(at_, static_cast<size_t>(n));
        at_ += static_cast<size_t>(n);
        return s;
    }
    std::vector<FileBytes> files() {
        // count() caps the number at the message size in bytes, bounding this allocation. A count
        // that is too large for the bytes present then fails inside text().
        std::vector<FileBytes> files(static_cast<size_t>(count()));
        for (FileBytes& f : files) {
            f.name = text();
            f.bytes = text();
        }
        return files;
    }
    int64_t count() {
        const int64_t n = number();
        // The bound is the whole message length, not the bytes still unread.
        if (n < 0 || static_cast<size_t>(n) > in_.size())
            throw std::runtime_error("a worker message is cut short");
        return n;
    }

  private:
    void raw(void* p, size_t n) {
        // The check comes before the copy, so a throw leaves at_ where it was.
        if (in_.size() - at_ < n) throw std::runtime_error("a worker message is cut short");
        std::memcpy(p, in_.data() + at_, n);
        at_ += n;
    }
    const std::string& in_;
    size_t at_ = 0;
};

bool sameNameAnyCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // The values are passed as unsigned char, which keeps tolower's argument in range.
               // Names of different lengths never match.
               return std::tolower(x) == std::tolower(y);
           });
}

RecordedProgram timedRun(const std::string& programFolder, const std::string& folder,
                         const std::string& program, const std::string& answers, double timeLimit) {
    RecordedProgram r;
    r.program = program;
    ProcessOptions options;
    // The program comes from programFolder and runs in folder with no arguments, reading its
    // standard input from the answers file there.
    options.stdinPath = joinPath(folder, answers);
    options.timeLimitSeconds = timeLimit;
    const auto start = std::chrono::steady_clock::now();
    r.result = runProgram(joinPath(programFolder, program), {}, folder, options);
    // The time spans the whole runProgram call, including a start that failed.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

}  // namespace

std::string encodeFiles(const std::vector<FileBytes>& files) {
    Writer w;
    w.files(files);
    return w.take();
}

std::vector<FileBytes> decodeFiles(const std::string& message) {
    Reader r(message);
    return r.files();
}

std::string encodeRun(const RemoteRun& run) {
    Writer w;
    // The order of fields here is the wire format, and decodeRun must read them in exactly this
    // order.
    w.number(run.number);
    w.real(run.timeLimit);
    w.text(run.flowProgram);
    w.text(run.flowAnswers);
    w.number(run.transport);
    w.number(run.judge);
    w.text(run.transportProgram);
    w.text(run.transportAnswers);
    w.number(run.nper);
    w.real(run.volumeLimit);
    w.files(run.inputs);
    // The output names go as a count followed by names, not through files(), because they carry no
    // contents.
    w.number(static_cast<int64_t>(run.outputs.size()));
    for (const std::string& name : run.outputs) w.text(name);
    return w.take();
}

RemoteRun decodeRun(const std::string& message) {
    Reader r(message);
    RemoteRun run;
    // Integers travel as int64 and are narrowed back to int here.
    run.number = static_cast<int>(r.number());
    run.timeLimit = r.real();
    run.flowProgram = r.text();
    run.flowAnswers = r.text();
    run.transport = r.number() != 0;
    run.judge = r.number() != 0;
    run.transportProgram = r.text();
    run.transportAnswers = r.text();
    run.nper = static_cast<int>(r.number());
    run.volumeLimit = r.real();
    run.inputs = r.files();
    run.outputs.resize(static_cast<size_t>(r.count()));
    for (std::string& name : run.outputs) name = r.text();
    return run;
}

std::string encodeResult(const RemoteResult& result) {
    Writer w;
    // Per program: name, seconds, then the process fields in the order decodeResult reads them.
    w.number(static_cast<int64_t>(result.runs.size()));
    for (const RecordedProgram& p : result.runs) {
        w.text(p.program);
        w.real(p.seconds);
        const ProcessResult& r = p.result;
        w.number(r.started);
        w.number(r.status);
        w.number(r.signal);
        w.number(r.timedOut);
        w.text(r.error);
        w.text(r.commandLine);
        w.text(r.stderrTail);
    }
    w.files(result.outputs);
    return w.take();
}

RemoteResult decodeResult(const std::string& message) {
    Reader r(message);
    RemoteResult result;
    result.runs.resize(static_cast<size_t>(r.count()));
    for (RecordedProgram& p : result.runs) {
        p.program = r.text();
        p.seconds = r.real();
        ProcessResult& pr = p.result;
        pr.started = r.number() != 0;
        pr.status = static_cast<int>(r.number());
        pr.signal = static_cast<int>(r.number());
        pr.timedOut = r.number() != 0;
        pr.error = r.text();
        pr.commandLine = r.text();
        pr.stderrTail = r.text();
    }
    result.outputs = r.files();
    return result;
}

bool transportFollowsFlow(const std::string& folder, const ProcessResult& flow, bool judge,
                          int nper, double volumeLimit) {
    // A flow run that did not start, timed out or exited with a non-zero status never leads to
    // transport.
    if (!flow.started || flow.timedOut || flow.status != 0) return false;
    // Without judging, or when the convergence check is skipped, any flow run with status 0 is
    // followed by transport.
    if (!judge || convergenceCheckSkipped(folder)) return true;
    // Otherwise "CONV.$$$" must exist and checkConvergence must find the run Qualified.
    return fileExists(folder, "CONV.$$$") &&
           checkConvergence(folder, nper, volumeLimit).outcome == ConvergenceOutcome::Qualified;
}

void writeReceivedFile(const std::string& folder, const FileBytes& file) {
    // The check throws before anything is written in folder.
    if (!isPlainFileName(file.name))
        throw std::runtime_error("a worker message names " + file.name);
    rewriteFile(folder, file.name, file.bytes);
}

void writeReceivedOutput(const std::string& folder, const FileBytes& file) {
    if (!isPlainFileName(file.name))
        throw std::runtime_error("a worker message names " + file.name);
    const std::string path = folder + '/' + file.name;
    ::rename((path + kOutputSpareSuffix).c_str(), path.c_str());
    rewriteFile(folder, file.name, file.bytes);
}

ScratchFolder::ScratchFolder(std::string programFolder, std::string folder)
    : programFolder_(std::move(programFolder)), folder_(std::move(folder)) {}

void ScratchFolder::setUp(const std::vector<FileBytes>& model) {
    std::error_code ec;
    // Errors of the removal and creation are swallowed through ec, and whatever the folder held is
    // gone.
    std::filesystem::remove_all(folder_, ec);
    std::filesystem::create_directories(folder_, ec);
    leftOutputs_.clear();
    const std::vector<std::string> outputs = simulatorOutputs();
    for (const FileBytes& f : model) {
        writeReceivedFile(folder_, f);
        // Model files named like a simulator output in any case are remembered, so the first run
        // sets them aside.
        for (const std::string& name : outputs)
            if (sameNameAnyCase(f.name, name)) leftOutputs_.push_back(f.name);
    }
}

RemoteResult ScratchFolder::run(const RemoteRun& run) {
    // No output of the run before may pass for one of this run's; set aside, it is what the
    // simulator writes over.
    for (const std::string& name : leftOutputs_) setAsideOutput(folder_, name);
    leftOutputs_.clear();
    // Inputs are written after the setting aside, and they replace model files of the same name.
    for (const FileBytes& f : run.inputs) writeReceivedFile(folder_, f);
    RemoteResult result;
    const RecordedProgram& flow = result.runs.emplace_back(
        timedRun(programFolder_, folder_, run.flowProgram, run.flowAnswers, run.timeLimit));
    // f refers into result.runs and is used only before the push_back below, which may move the
    // vector's elements.
    const ProcessResult& f = flow.result;
    const bool transport =
        run.transport && transportFollowsFlow(folder_, f, run.judge, run.nper, run.volumeLimit);
    if (transport)
        result.runs.push_back(timedRun(programFolder_, folder_, run.transportProgram,
                                       run.transportAnswers, run.timeLimit));
    // One listing finds the outputs under whatever case the simulators wrote them; a name
    // written exactly as asked for is taken before another case of it.
    std::vector<std::string> found(run.outputs.size());
    std::error_code ec;
    // A listing error ends the loop quietly, and the outputs it did not reach are just not
    // returned.
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        for (size_t k = 0; k < run.outputs.size(); ++k) {
            if (!sameNameAnyCase(entry, run.outputs[k])) continue;
            // Every case variant found is remembered, so the next run sets aside all of them.
            leftOutputs_.push_back(entry);
            // With "conc.out" and "CONC.OUT" both present and "CONC.OUT" asked for, the exact name
            // wins in either listing order. With only "conc.out" present, that file is taken.
            if (found[k].empty() || entry == run.outputs[k]) found[k] = entry;
        }
    }
    for (const std::string& name : found) {
        if (name.empty()) continue;
        FileBytes& out = result.outputs.emplace_back();
        out.name = name;
        // A file that cannot be read is dropped from the result rather than sent empty.
        if (!readWholeFile(folder_ + "/" + name, out.bytes)) result.outputs.pop_back();
    }
    return result;
}

}  // namespace valto
