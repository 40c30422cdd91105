// The packing of the upload archive: a pass that sizes every source, then one entry per source
// with its data copied through one fixed buffer, the closing blocks and the record padding,
// all written through a second fixed buffer.
#include "tar_writer.h"

#include <string.h>

#include <memory>

#include "archive_removal.h"
#include "handle_deletion.h"
#include "sha256.h"
#include "tar_format.h"
#include "scoped_handles.h"
#include "windows_error.h"

namespace {

const char kZeros[kTarRecordSize] = {};

// A source opened for packing, with what its handle says about it.
struct OpenSource {
    ScopedHandle file;
    DWORD attributes = 0;
    FILETIME modified = {};
    unsigned long long size = 0;
};

const DWORD kSourceSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `source` the way the deposit client's open files allow and as its place says; its size
// and time come from the handle (GetFileInformationByHandle would give them too, but takes a
// millisecond under Wine). `attributes` are the ones the sizing pass found. False with the
// system's code, or with the refusal of an entry that is not where it was listed.
bool Open(const ArchiveSource& source, DWORD attributes, OpenSource& opened, DWORD& error, EntryRefusal& refusal)
{
    refusal = EntryRefusal::None;
    CheckedEntry entry;
    OpenChecked(source.path, source.place, EntryKind::File, GENERIC_READ, kSourceSharing, FILE_FLAG_SEQUENTIAL_SCAN,
                entry);
    if (entry.failure) {
        error = entry.failure.code;
        refusal = entry.refusal;
        return false;
    }
    opened.file.Reset(entry.handle.Release());
    if (!GetFileTime(opened.file.get(), nullptr, nullptr, &opened.modified)) {
        error = GetLastError();
        opened.file.Reset();
        return false;
    }
    opened.attributes = attributes;
    opened.size = entry.size;
    return true;
}

// Writes the archive through a buffer of its own, so that the many small writes of small files
// (header, data, padding) reach the file as few large ones; remembers the first failure.
class ArchiveFile {
public:
    ArchiveFile(HANDLE file, ArchiveSink& sink, DWORD capacity, Sha256* digest)
        : m_file(file), m_sink(sink), m_buffer(new char[capacity]), m_capacity(capacity), m_digest(digest)
    {
    }

    // Adds `count` bytes to the archive.
    bool Write(const void* data, DWORD count, const std::string& source)
    {
        if (m_error != ERROR_SUCCESS)
            return false;
        if (m_used + count > m_capacity && !Flush())
            return false;
        if (count >= m_capacity) {
            if (!WriteThrough(data, count))
                return false;
        } else {
            memcpy(m_buffer.get() + m_used, data, count);
            m_used += count;
        }
        m_size += count;
        m_sink.Written(m_size, source);
        return true;
    }

    bool WriteZeros(unsigned long long count, const std::string& source)
    {
        while (count > 0) {
            const DWORD part = count < sizeof kZeros ? static_cast<DWORD>(count) : sizeof kZeros;
            if (!Write(kZeros, part, source))
                return false;
            count -= part;
        }
        return true;
    }

    // Writes what the buffer holds.
    bool Flush()
    {
        const DWORD used = m_used;
        m_used = 0;
        return used == 0 || WriteThrough(m_buffer.get(), used);
    }

    unsigned long long size() const { return m_size; }
    DWORD error() const { return m_error; }

private:
    bool WriteThrough(const void* data, DWORD count)
    {
        if (!WriteAll(m_file, data, count)) {
            m_error = GetLastError();
            return false;
        }
        if (m_digest)
            m_digest->Update(data, count);
        return true;
    }

    HANDLE m_file;
    ArchiveSink& m_sink;
    std::unique_ptr<char[]> m_buffer;
    DWORD m_capacity;
    Sha256* m_digest;
    DWORD m_used = 0;
    unsigned long long m_size = 0;
    DWORD m_error = ERROR_SUCCESS;
};

enum class CopyOutcome { Whole, Problem, WriteFailed, Cancelled };

// Copies `source.size` bytes of data (zeros where the source has none left), then the padding
// to a whole block. A source that grew since it was opened is packed as it was then: its first
// `source.size` bytes, which is what its header says. A read problem is added to `problems`
// with the bytes it leaves missing. Cancel is honoured between blocks, the zeros included.
CopyOutcome CopyData(OpenSource& source, const std::string& path, ArchiveFile& archive, char* buffer,
                     DWORD copyBlock, ArchiveSink& sink, std::vector<SourceProblem>& problems)
{
    unsigned long long remaining = source.size;
    while (remaining > 0) {
        const DWORD wanted = remaining < copyBlock ? static_cast<DWORD>(remaining) : copyBlock;
        DWORD got = 0;
        if (!ReadFile(source.file.get(), buffer, wanted, &got, nullptr)) {
            problems.push_back({ path, SourceProblemKind::ReadFailed, GetLastError(), remaining });
            break;
        }
        if (got > 0 && !archive.Write(buffer, got, path))
            return CopyOutcome::WriteFailed;
        remaining -= got;
        if (got < wanted) {
            if (remaining > 0)
                problems.push_back({ path, SourceProblemKind::Shrank, 0, remaining });
            break;
        }
        if (sink.Cancelled())
            return CopyOutcome::Cancelled;
    }
    // Whatever could not be read is zeros, so the entry keeps the size its header gives.
    const bool cut = remaining > 0;
    if (cut) {
        memset(buffer, 0, copyBlock);
        while (remaining > 0) {
            const DWORD part = remaining < copyBlock ? static_cast<DWORD>(remaining) : copyBlock;
            if (!archive.Write(buffer, part, path))
                return CopyOutcome::WriteFailed;
            remaining -= part;
            if (sink.Cancelled())
                return CopyOutcome::Cancelled;
        }
    }
    if (!archive.WriteZeros((kTarBlockSize - source.size % kTarBlockSize) % kTarBlockSize, path))
        return CopyOutcome::WriteFailed;
    return cut ? CopyOutcome::Problem : CopyOutcome::Whole;
}

// The archive's size from the sources as they are now, with the names they will get; and each
// source's attributes (INVALID_FILE_ATTRIBUTES where it cannot be found), looked up by path,
// which is far cheaper than opening it.
unsigned long long ExpectedSize(const std::vector<ArchiveSource>& sources, std::vector<DWORD>& attributes)
{
    TarMemberNames names;
    unsigned long long entries = 0;
    attributes.assign(sources.size(), INVALID_FILE_ATTRIBUTES);
    for (size_t i = 0; i < sources.size(); ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(sources[i].path.c_str(), GetFileExInfoStandard, &data))
            continue;
        attributes[i] = data.dwFileAttributes;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            entries += TarEntrySize(names.Claim(TarBaseName(sources[i].path)), size);
        }
    }
    return TarArchiveSize(entries);
}

ArchiveResult Finish(ArchiveResult result)
{
    if (result.status == ArchiveStatus::Failed)
        result.errorText = SystemErrorText(result.error);
    return result;
}

// The archive file being written: deleted through its own handle unless kept, also when the
// packing throws.
class NewArchive {
public:
    explicit NewArchive(HANDLE file) : m_file(file) {}
    ~NewArchive()
    {
        if (m_file && !m_keep)
            DeleteThroughHandle(m_file.get());
    }
    NewArchive(const NewArchive&) = delete;
    NewArchive& operator=(const NewArchive&) = delete;

    HANDLE get() const { return m_file.get(); }
    explicit operator bool() const { return static_cast<bool>(m_file); }
    void Keep() { m_keep = true; }

private:
    ScopedHandle m_file;
    bool m_keep = false;
};

ArchiveResult Failure(DWORD error)
{
    ArchiveResult result;
    result.status = ArchiveStatus::Failed;
    result.error = error;
    result.errorText = SystemErrorText(error);
    return result;
}

} // namespace

std::vector<ArchiveSource> ExactSources(const std::vector<std::string>& paths)
{
    std::vector<ArchiveSource> sources;
    sources.reserve(paths.size());
    for (const std::string& path : paths)
        sources.push_back({ path, FilePlace::Exactly() });
    return sources;
}

ArchiveResult WriteArchive(HANDLE file, const std::vector<ArchiveSource>& sources, ArchiveSink& sink,
                           DWORD copyBlock, Sha256* digest)
{
    ArchiveResult result;
    std::vector<DWORD> attributes;
    const unsigned long long expected = ExpectedSize(sources, attributes);
    if (expected > kMaxArchiveSize) {
        result.status = ArchiveStatus::TooLarge;
        result.archiveSize = expected;
        return result;
    }
    sink.Started(expected / kTarBlockSize);

    std::unique_ptr<char[]> buffer(new char[copyBlock]);
    ArchiveFile archive(file, sink, copyBlock < kTarRecordSize ? kTarRecordSize : copyBlock, digest);
    TarMemberNames names;

    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string& path = sources[i].path;
        if (sink.Cancelled()) {
            result.status = ArchiveStatus::Cancelled;
            return result;
        }
        OpenSource source;
        DWORD error = ERROR_SUCCESS;
        if (attributes[i] != INVALID_FILE_ATTRIBUTES && (attributes[i] & FILE_ATTRIBUTE_DIRECTORY)) {
            result.problems.push_back({ path, SourceProblemKind::CannotOpen, ERROR_DIRECTORY, 0 });
            continue;
        }
        EntryRefusal refusal = EntryRefusal::None;
        if (!Open(sources[i], attributes[i] == INVALID_FILE_ATTRIBUTES ? 0 : attributes[i], source, error, refusal)) {
            if (refusal == EntryRefusal::None || refusal == EntryRefusal::WrongKind)
                result.problems.push_back({ path, SourceProblemKind::CannotOpen,
                                            refusal == EntryRefusal::WrongKind ? ERROR_DIRECTORY : error, 0 });
            else
                result.problems.push_back({ path, SourceProblemKind::Refused, 0, 0, refusal });
            continue;
        }
        TarMember member;
        member.name = names.Claim(TarBaseName(path));
        member.mode = TarModeOf(source.attributes, member.name);
        member.size = source.size;
        member.mtime = TarTimeOf(source.modified);
        member.type = '0';
        // A source that grew since the sizing pass must not take the archive past the limit.
        if (archive.size() + TarArchiveSize(TarEntrySize(member.name, member.size)) > kMaxArchiveSize) {
            result.status = ArchiveStatus::TooLarge;
            result.archiveSize = archive.size() + TarArchiveSize(TarEntrySize(member.name, member.size));
            return result;
        }
        const std::string head = BuildTarEntryHead(member);
        if (!archive.Write(head.data(), static_cast<DWORD>(head.size()), path))
            return Failure(archive.error());
        ++result.packedFiles;
        if (sink.Cancelled()) {
            result.status = ArchiveStatus::Cancelled;
            return result;
        }
        const CopyOutcome outcome = CopyData(source, path, archive, buffer.get(), copyBlock, sink, result.problems);
        if (outcome == CopyOutcome::WriteFailed)
            return Failure(archive.error());
        if (outcome == CopyOutcome::Cancelled) {
            result.status = ArchiveStatus::Cancelled;
            return result;
        }
    }

    if (sink.Cancelled()) {
        result.status = ArchiveStatus::Cancelled;
        return result;
    }
    if (!archive.WriteZeros(2 * kTarBlockSize, std::string())
        || !archive.WriteZeros(TarArchiveSize(archive.size() - 2 * kTarBlockSize) - archive.size(), std::string())
        || !archive.Flush())
        return Failure(archive.error());
    result.archiveSize = archive.size();
    if (result.packedFiles == 0 && !sources.empty())
        result.status = ArchiveStatus::NothingPacked;
    else
        result.status = result.problems.empty() ? ArchiveStatus::Created : ArchiveStatus::Incomplete;
    return result;
}

ArchiveResult WriteUploadArchive(const char* archivePath, const std::vector<ArchiveSource>& sources,
                                 ArchiveSink& sink, DWORD copyBlock)
{
    // An earlier archive there may still be read by an upload that was let go: moved aside, it
    // does not keep the name.
    RemoveArchiveFile(archivePath);
    // A new file or none: never one opened where something (a link) already is.
    NewArchive file(CreateFileA(archivePath, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return Finish(Failure(GetLastError()));
    const ArchiveResult result = WriteArchive(file.get(), sources, sink, copyBlock, nullptr);
    if (result.status == ArchiveStatus::Created || result.status == ArchiveStatus::Incomplete)
        file.Keep();
    return Finish(result);
}

ArchiveResult WriteUploadArchive(const char* archivePath, const std::vector<std::string>& sources,
                                 ArchiveSink& sink, DWORD copyBlock)
{
    return WriteUploadArchive(archivePath, ExactSources(sources), sink, copyBlock);
}

ArchiveResult WriteArchive(HANDLE file, const std::vector<std::string>& sources, ArchiveSink& sink, DWORD copyBlock,
                           Sha256* digest)
{
    return WriteArchive(file, ExactSources(sources), sink, copyBlock, digest);
}
