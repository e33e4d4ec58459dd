// The files that the system writes: parameter-set files, time courses, the
// statistics and the identifiability lists.
//
// Every file is whole or absent. A file is written under a temporary name in
// the directory of its target, flushed to the disk and only then put in place
// (renamed over the target, or given a free name that nothing else can take
// at the same time), so that a reader never finds part of a file and a run
// that is killed or whose disk fills up leaves what was there before. Only a
// regular file (or nothing) at the target is replaced: a directory, named
// pipe, device or socket there is refused before anything is written, and
// nothing is ever opened in a way that could wait for the other end of a pipe.
// A regular file is replaced only when its user could open it for writing, as
// writing it in place would need; the new file takes over its permissions and,
// where the system allows, its owner and group. Since the target is replaced
// by a new file rather than rewritten, another hard link to the old file keeps
// the old content. A symbolic link at the target is followed: the file it
// points at is replaced (the temporary lies beside that file), and the link
// stays. The temporary names begin with ".nerivo-", so they never look like a
// numbered parameter-set file or a time-course file.
#pragma once

#include <ext/stdio_filebuf.h>

#include <memory>
#include <ostream>
#include <string>
#include <sys/types.h>

class OutputFile {
public:
    enum Status {
        opened,         // the temporary is open for writing
        cannot_create,  // why() gives the system's reason
        not_regular,    // kind() says what stands at the target, e.g. "a named pipe"
    };

    // A file that is to replace path, or to be created there.
    explicit OutputFile(const std::string& path);
    // A file that is to take a new numbered name in the directory dir (which
    // ends with "/"), by place_numbered.
    struct NewIn {
        std::string dir;
    };
    explicit OutputFile(const NewIn& where);
    // Removes the temporary unless it was put in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Status status() const { return status_; }
    bool is_open() const { return status_ == opened; }
    // What stands at the target when it is not a regular file.
    const char* kind() const { return kind_; }
    // Why the file could not be created or written: the system's reason, or
    // what stands at the target ("it is a named pipe, not a regular file"),
    // or why no number could be taken.
    std::string why() const;

    // The stream to write the file through; when the file is not open it
    // takes nothing (and is failed).
    std::ostream& out() { return out_; }

    // Brings everything written to the disk and closes the temporary, without
    // putting it in place yet, so that files that belong together can all be
    // finished before any of them is placed. False when anything failed: the
    // temporary is then removed and why() says what went wrong. Calling it
    // again after it succeeded does nothing and is true.
    bool finish();
    // Whether what stands at the target may still be replaced, as when the
    // file was begun: nothing, or a regular file that its user could open for
    // writing. Files that belong together are all checked before any is put
    // in place. False, with why() saying what stands there or the system's
    // reason; the file is then no longer open.
    bool target_is_replaceable();
    // Puts the file in place of the target by rename once everything written
    // has reached the disk (finishing it first when finish was not called).
    // False when anything failed: the temporary is then removed, the target is
    // as it was, and why() says what went wrong. Once the file is in place,
    // calling it again does nothing and is true.
    bool put_in_place();
    // Puts the file in place as dir<n> for the first n from 1 at which nothing
    // stands yet (not even a dangling link), so that two runs never take one
    // number and nothing ever stands at dir<n> but the whole file: under the
    // lock of the directory wherever it can be had (see directory_lock.h), by
    // a hard link; on a file system that cannot link, by a rename that never
    // replaces; where that is missing too, by a rename onto the free number,
    // which is refused when no lock can be had. Returns n, or -1 as
    // put_in_place fails. Once the file is in place, calling it again does
    // nothing and returns the number taken (-1 for a file that put_in_place
    // placed under its own name).
    int place_numbered();

private:
    // Removes the temporary without putting anything in place.
    void discard();

    // The stream buffer over the temporary's descriptor; it keeps the reason
    // of the first write that failed.
    class Buffer : public __gnu_cxx::stdio_filebuf<char> {
    public:
        Buffer(int fd) : stdio_filebuf(fd, std::ios::out) {}
        int error = 0;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        void note(bool ok);
    };

    void create(const std::string& dir, const std::string& name);
    void keep_owner(int fd) const;
    int found_free(int n) const;
    // Records that the file stands as name, number n; returns n.
    int took(int n, const std::string& name);
    void fail(int error);
    // Written out and closed, its temporary not yet placed or removed.
    bool finished() const { return !buf_ && !temporary_.empty(); }
    // Put in place: the temporary is gone, and nothing failed.
    bool placed() const { return status_ == opened && !buf_ && temporary_.empty(); }

    Status status_ = cannot_create;
    const char* kind_ = "";
    int errno_ = 0;
    std::string reason_;     // why, when the system's reason alone does not say it
    int number_ = -1;        // the number taken by place_numbered
    std::string target_;     // the file to replace, symbolic links followed
    std::string dir_;        // the directory of the temporary
    std::string temporary_;  // its path; empty once placed or removed
    bool keep_mode_ = false;  // the target exists: its mode, owner and group are kept
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    std::unique_ptr<Buffer> buf_;
    std::ostream out_{nullptr};
};

// Appends line (one line with its line feed) to path, creating the file when
// it is missing; only a regular file is appended to, and opening it never
// blocks. The line is written with one write, so that lines appended by runs
// working at once are never mixed; a line that did not reach the file whole
// is cut off again. False, with why set, when the line is not in the file.
bool append_line(const std::string& path, const std::string& line, std::string& why);
