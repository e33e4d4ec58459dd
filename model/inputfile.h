// A text file that the system reads: a parameter-set file or an experimental
// data file.
//
// Only a regular file is taken. A directory, named pipe, device or socket in
// its place is refused before anything is read, and the file is opened without
// blocking, so a named pipe put there in the meantime is refused as well
// instead of waiting for a writer. A UTF-8 byte-order mark at the very start
// of the file is skipped. The file is read word by word through a
// buffer of its own with the number of the current line; no word or kept line
// grows beyond a fixed length, so no file can exhaust memory, and a read error
// ends the reading as a result, never as an exception. The buffer is taken from
// the heap when the first part of the file is read, so that a reader held
// while the model runs keeps no 16 KiB on the stack; when no memory is left for
// it the reading fails as a read error does, with the system's reason.
#pragma once

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

class InputFile {
public:
    // Longest word and longest kept line (such as the comment of a set).
    static const std::size_t maxword = 4096;
    static const std::size_t maxline = 65536;

    enum Status {
        opened,       // a regular file, open for reading
        cannot_open,  // missing, not permitted, ...: why() gives the system's reason
        not_regular,  // why() says what it is, e.g. "a directory"
    };
    // What word and rest_of_line found.
    enum Got {
        got,          // a word, or the line
        at_end,       // the file ended first
        too_long,     // longer than maxword (a word) or the limit asked for (a line)
        read_failed,  // the file could not be read: why() gives the reason
    };

    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The status that opening path gives, without reading anything.
    static Status check(const std::string& path);

    Status status() const { return status_; }
    // Nothing stands at the path (or a directory on the way is missing).
    bool missing() const { return status_ == cannot_open && (errno_ == ENOENT || errno_ == ENOTDIR); }
    std::string why() const;
    bool failed() const { return failed_; }

    // The next word: blanks, tabs, line feeds, carriage returns, vertical tabs
    // and form feeds separate words.
    Got word(std::string& w);
    // The rest of the current line up to its line feed, which is left unread.
    Got rest_of_line(std::string& s, std::size_t limit = maxline);
    // Discards the rest of the current line and its line feed; false when the
    // file ends (or cannot be read) first.
    bool skip_line();
    // True when nothing at all is left to read (and nothing failed).
    bool at_end_of_file();

    // Line of the next character (1 + the line feeds read), of the word read
    // last, and the number of the last line once the file has ended (0 for an
    // empty file).
    int line() const { return newlines_ + 1; }
    int wordline() const { return wordline_; }
    int last_line() const { return newlines_ + (last_ != -1 && last_ != '\n' ? 1 : 0); }

private:
    int peek();
    int get();
    bool fill();

    Status status_ = cannot_open;
    int fd_ = -1;
    int errno_ = 0;
    const char* kind_ = "";
    bool failed_ = false;
    bool ended_ = false;
    static const std::size_t bufsize = 16384;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0, len_ = 0;
    int newlines_ = 0;
    int wordline_ = 0;
    int last_ = -1;  // the character read last, -1 before the first
    bool started_ = false;  // the first part of the file has been read
};

// A word of a file as a message quotes it: printable ASCII and valid UTF-8
// stay as they are; control bytes (C0, DEL and the C1 controls), which a
// terminal would act on, and bytes that are not valid UTF-8 are shown as \xNN.
std::string printable(const std::string& word);

// What a file of this mode is when it is not a regular file: "a directory",
// "a named pipe", "a character device", ...
const char* file_kind(mode_t mode);

// Opens path with the given flags (O_RDONLY, or O_WRONLY | O_CREAT to create
// it when missing) only when it is a regular file. Its type is looked at before
// opening, so that opening has no effect on a device, and again on the opened
// file, which may have been replaced in between; the open does not wait for
// the other end of a named pipe. Returns the descriptor, or -1 with errno set,
// or -1 with kind saying what path is when it is not a regular file.
int open_regular_file(const std::string& path, int flags, const char*& kind);
