// Stand-in for the system's `ditto`, for the three forms the suite uses:
//   ditto -x -k ZIP DIR                                  unpacks a zip archive into DIR
//   ditto -c -k --sequesterRsrc --keepParent SRC ZIP     packs SRC, under its own name, into a zip
//   ditto SRC DST                                        copies SRC to DST, merging into a DST folder
// Unpacking keeps everything inside DIR: an archive with an entry that has an absolute path, a
// ".." step, a hard link, a symbolic link that points outside DIR (followed through the archive's
// other links as they will be on disk) or an entry that lies inside a link is refused before
// anything is written, as is one of more than maxEntries entries or maxBytes of content. Status 0 on success, 1 with
// one line on a failure, 2 for a command line it does not take.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long long maxBytes = 2LL * 1024 * 1024 * 1024;
constexpr long long maxEntries = 100000;

// libarchive's last error; it has none to give for some damaged archives.
std::string why(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? text : "no details";
}

int fail(const std::string &message)
{
    std::fprintf(stderr, "ditto: %s\n", message.c_str());
    return 1;
}

// The path's steps; false when it is absolute, empty or climbs with "..".
bool inside(std::string_view path, std::vector<std::string> &steps)
{
    if (path.empty() || path.front() == '/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view step = path.substr(start, end - start);
        if (step == "..") {
            if (steps.empty())
                return false;
            steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.emplace_back(step);
        }
        start = end + 1;
    }
    return true;
}

bool safeName(const char *name)
{
    if (!name)
        return false;
    const std::string_view path(name);
    if (path.empty() || path.front() == '/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string joined(const std::vector<std::string> &steps, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            path += '/';
        path += steps[i];
    }
    return path;
}

// The entry's path inside the folder, steps joined by "/" ("" for the folder itself).
std::string key(const char *name)
{
    std::vector<std::string> steps;
    inside(name, steps);
    return joined(steps, steps.size());
}

std::vector<std::string> stepsOf(const std::string &key)
{
    std::vector<std::string> steps;
    inside(key, steps);
    return steps;
}

// The link entries of the archive by their path inside the folder, with their targets.
using Links = std::map<std::string, std::string>;

// How many links one target may pass through, as the system allows.
constexpr int maxHops = 40;

// Follows `target` from the folder `at` as the system will once everything is unpacked: a step
// that names a link entry goes on from where that link leads. `at` becomes where the target
// ends. false when the target is absolute, leaves the folder unpacked into, or passes through
// more than maxHops links.
bool resolve(std::vector<std::string> &at, std::string_view target, const Links &links, int &hops)
{
    if (target.empty() || target.front() == '/')
        return false;
    size_t start = 0;
    while (start <= target.size()) {
        const size_t end = std::min(target.find('/', start), target.size());
        const std::string_view step = target.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == ".")
            continue;
        if (step == "..") {
            if (at.empty())
                return false;
            at.pop_back();
            continue;
        }
        at.emplace_back(step);
        const auto link = links.find(joined(at, at.size()));
        if (link == links.end())
            continue;
        if (++hops > maxHops)
            return false;
        at.pop_back();
        if (!resolve(at, link->second, links, hops))
            return false;
    }
    return true;
}

// The entry lies inside a link entry: unpacking would write through the link.
bool throughLink(const std::string &path, const Links &links)
{
    const std::vector<std::string> steps = stepsOf(path);
    for (size_t count = 1; count < steps.size(); ++count) {
        if (links.count(joined(steps, count)))
            return true;
    }
    return false;
}

// Why the entry may not be unpacked, by itself, or nothing.
const char *refusal(archive_entry *entry)
{
    const char *name = archive_entry_pathname(entry);
    const mode_t type = archive_entry_filetype(entry);
    if (!safeName(name))
        return "a path outside the folder";
    if (archive_entry_hardlink(entry))
        return "a hard link";
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
        return "neither file, folder nor link";
    if (type == AE_IFLNK && (!archive_entry_symlink(entry) || !*archive_entry_symlink(entry) || key(name).empty()))
        return "a link without a name or target";
    return nullptr;
}

// Why the entry may not be unpacked among the archive's links, or nothing.
const char *refusal(archive_entry *entry, const Links &links)
{
    if (const char *why = refusal(entry))
        return why;
    const std::string path = key(archive_entry_pathname(entry));
    if (throughLink(path, links))
        return "a path through a link";
    const auto link = links.find(path);
    if (archive_entry_filetype(entry) != AE_IFLNK)
        return link == links.end() ? nullptr : "a file or folder where a link is";
    if (link == links.end() || link->second != archive_entry_symlink(entry))
        return "a link that was not checked";
    return nullptr;
}

// Whether every link's target, followed through the other links as they will be on disk, stays
// inside the folder: says which does not.
bool linksStayInside(const Links &links)
{
    for (const auto &[path, target] : links) {
        std::vector<std::string> at = stepsOf(path);
        at.pop_back();
        int hops = 0;
        if (throughLink(path, links) || !resolve(at, target, links, hops)) {
            fail("refused " + path + ": a link that leads outside the folder");
            return false;
        }
    }
    return true;
}

// The zip archive open for reading, or nothing (said why).
archive *openZip(const char *zip)
{
    archive *in = archive_read_new();
    archive_read_support_format_zip(in);
    if (archive_read_open_filename(in, zip, 64 * 1024) == ARCHIVE_OK)
        return in;
    fail(std::string("cannot read ") + zip + ": " + why(in));
    archive_read_free(in);
    return nullptr;
}

// The next entry's header: 1 with an entry, 0 at the end, -1 for a damaged archive (said why).
int nextEntry(archive *in, archive_entry **entry)
{
    const int next = archive_read_next_header(in, entry);
    if (next == ARCHIVE_EOF)
        return 0;
    if (next == ARCHIVE_OK || next == ARCHIVE_WARN)
        return 1;
    fail(std::string("damaged archive: ") + why(in));
    return -1;
}

// Reads every entry's header without unpacking anything: the archive as a whole is refused
// before a byte is written when one entry is unsafe or the bounds are passed. A link is judged
// with every other link of the archive in place, as they all will be once unpacked, whatever
// their order; `links` gets them.
int check(const char *zip, Links &links)
{
    archive *in = openZip(zip);
    if (!in)
        return 1;
    int status = 0;
    long long entries = 0;
    long long bytes = 0;
    std::vector<std::string> others;
    archive_entry *entry = nullptr;
    while (status == 0) {
        const int next = nextEntry(in, &entry);
        if (next <= 0) {
            status = next < 0 ? 1 : 0;
            break;
        }
        bytes += std::max<la_int64_t>(archive_entry_size(entry), 0);
        const char *name = archive_entry_pathname(entry);
        if (++entries > maxEntries || bytes > maxBytes) {
            status = fail("the archive is larger than the stand-in unpacks");
        } else if (const char *why = refusal(entry)) {
            status = fail(std::string("refused ") + (name ? name : "an unnamed entry") + ": " + why);
        } else if (archive_entry_filetype(entry) != AE_IFLNK) {
            others.push_back(key(name));
            archive_read_data_skip(in);
        } else if (!links.emplace(key(name), archive_entry_symlink(entry)).second) {
            status = fail(std::string("refused ") + name + ": a link given twice");
        }
    }
    archive_read_free(in);
    if (status != 0)
        return status;
    for (const std::string &path : others) {
        if (links.count(path) || throughLink(path, links))
            return fail("refused " + path + ": a path through a link, or where a link is");
    }
    return linksStayInside(links) ? 0 : 1;
}

int unpack(const char *zipArgument, const char *dir)
{
    const std::string zipPath = std::filesystem::absolute(zipArgument).string();
    const char *zip = zipPath.c_str();
    Links links;
    if (const int refused = check(zip, links))
        return refused;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || ::chdir(dir) != 0)
        return fail(std::string("cannot make ") + dir);
    archive *in = openZip(zip);
    if (!in)
        return 1;
    archive *out = archive_write_disk_new();
    archive_write_disk_set_options(out,
        ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
            | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    int status = 0;
    // The checks again as the entries are written: the file may have changed since, and a
    // size an entry declares is not the size it unpacks to.
    long long entries = 0;
    long long bytes = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int next = nextEntry(in, &entry);
        if (next <= 0) {
            status = next < 0 ? 1 : 0;
            break;
        }
        const char *name = archive_entry_pathname(entry);
        if (++entries > maxEntries || refusal(entry, links)) {
            status = fail(std::string("refused ") + (name ? name : "an unnamed entry"));
            break;
        }
        if (archive_write_header(out, entry) != ARCHIVE_OK) {
            status = fail(std::string("cannot write ") + name + ": " + why(out));
            break;
        }
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read;
        while ((read = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
            bytes += (long long)size;
            if (bytes > maxBytes || archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
                read = ARCHIVE_FATAL;
                break;
            }
        }
        if (read != ARCHIVE_EOF || archive_write_finish_entry(out) != ARCHIVE_OK) {
            status = fail(std::string("cannot unpack ") + name);
            break;
        }
    }
    archive_read_free(in);
    if (archive_write_free(out) != ARCHIVE_OK && status == 0)
        status = fail("cannot finish unpacking");
    return status;
}

int pack(const char *source, const char *zip)
{
    const std::filesystem::path src = std::filesystem::absolute(source).lexically_normal();
    const std::filesystem::path target = std::filesystem::absolute(zip);
    const std::filesystem::path parent = src.has_filename() ? src.parent_path() : src.parent_path().parent_path();
    const std::string name = (src.has_filename() ? src : src.parent_path()).filename().string();
    if (::chdir(parent.c_str()) != 0)
        return fail("cannot read " + src.string());
    archive *out = archive_write_new();
    archive_write_set_format_zip(out);
    archive *disk = archive_read_disk_new();
    archive_read_disk_set_symlink_physical(disk);
    int status = 0;
    if (archive_write_open_filename(out, target.c_str()) != ARCHIVE_OK)
        status = fail("cannot write " + target.string());
    else if (archive_read_disk_open(disk, name.c_str()) != ARCHIVE_OK)
        status = fail("cannot read " + src.string());
    while (status == 0) {
        archive_entry *entry = archive_entry_new();
        const int next = archive_read_next_header2(disk, entry);
        if (next == ARCHIVE_EOF) {
            archive_entry_free(entry);
            break;
        }
        if (next != ARCHIVE_OK) {
            status = fail(std::string("cannot read: ") + why(disk));
            archive_entry_free(entry);
            break;
        }
        archive_read_disk_descend(disk);
        if (archive_write_header(out, entry) != ARCHIVE_OK) {
            status = fail(std::string("cannot pack: ") + why(out));
        } else if (archive_entry_filetype(entry) == AE_IFREG) {
            const int fd = ::open(archive_entry_sourcepath(entry), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                status = fail(std::string("cannot read ") + archive_entry_sourcepath(entry));
            char buffer[64 * 1024];
            ssize_t n = 0;
            while (status == 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
                if (archive_write_data(out, buffer, size_t(n)) != n)
                    status = fail("cannot pack " + std::string(archive_entry_pathname(entry)));
            }
            if (fd >= 0)
                ::close(fd);
            if (status == 0 && n < 0)
                status = fail(std::string("cannot read ") + archive_entry_sourcepath(entry));
        }
        archive_entry_free(entry);
    }
    archive_read_free(disk);
    if (archive_write_free(out) != ARCHIVE_OK && status == 0)
        status = fail("cannot finish " + target.string());
    if (status != 0)
        ::unlink(target.c_str());
    return status;
}

int copy(const char *source, const char *destination)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error || !fs::exists(status))
        return fail(std::string(source) + ": No such file or directory");
    if (fs::is_directory(status)) {
        fs::create_directories(destination, error);
        if (!error)
            fs::copy(source, destination,
                fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing,
                error);
    } else {
        fs::copy(source, destination, fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing, error);
    }
    if (error)
        return fail(std::string(destination) + ": " + error.message());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Names in archives are UTF-8 and so are the suite's file names (Cyrillic app names): the
    // archive library converts through the character set of the locale.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "");
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "-x" && args[1] == "-k")
        return unpack(argv[3], argv[4]);
    if (args.size() == 6 && args[0] == "-c" && args[1] == "-k" && args[2] == "--sequesterRsrc"
        && args[3] == "--keepParent")
        return pack(argv[5], argv[6]);
    if (args.size() == 2 && !args[0].starts_with('-') && !args[1].starts_with('-'))
        return copy(argv[1], argv[2]);
    std::fputs("usage: ditto [-x -k ZIP DIR | -c -k --sequesterRsrc --keepParent SRC ZIP | SRC DST]\n", stderr);
    return 2;
}
