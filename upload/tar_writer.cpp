// The packing of the upload archive: a pass that sizes every source, then one entry per source
// with its data copied through one fixed buffer, the closing blocks and the record padding.
#include "tar_writer.h"

#include <memory>

#include "tar_format.h"
#include "win_handles.h"
#include "windows_error.h"

namespace {

const char kZeros[kTarRecordSize] = {};

// A source opened for packing, with what its handle says about it.
struct OpenSource {
    FileHandle file;
    BY_HANDLE_FILE_INFORMATION info = {};
    unsigned long long size = 0;
};

// Opens `path` the way the deposit client's open files allow. False with the system's code.
bool Open(const std::string& path, OpenSource& source, DWORD& error)
{
    source.file.Reset(CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.file.valid()) {
        error = GetLastError();
        return false;
    }
    if (!GetFileInformationByHandle(source.file.get(), &source.info)) {
        error = GetLastError();
        source.file.Close();
        return false;
    }
    if (source.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = ERROR_DIRECTORY;
        source.file.Close();
        return false;
    }
    source.size = (static_cast<unsigned long long>(source.info.nFileSizeHigh) << 32) | source.info.nFileSizeLow;
    return true;
}

// Writes the archive and remembers the first failure.
class ArchiveFile {
public:
    ArchiveFile(HANDLE file, ArchiveSink& sink) : m_file(file), m_sink(sink) {}

    bool Write(const void* data, DWORD count, const std::string& source)
    {
        DWORD written = 0;
        if (!WriteFile(m_file, data, count, &written, nullptr) || written != count) {
            m_error = GetLastError();
            if (m_error == ERROR_SUCCESS)
                m_error = ERROR_DISK_FULL;   // a short write without a reason
            return false;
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

    unsigned long long size() const { return m_size; }
    DWORD error() const { return m_error; }

private:
    HANDLE m_file;
    ArchiveSink& m_sink;
    unsigned long long m_size = 0;
    DWORD m_error = ERROR_SUCCESS;
};

enum class CopyOutcome { Whole, Problem, WriteFailed, Cancelled };

// Copies `source.size` bytes of data (zeros where the source has none left), then the padding
// to a whole block. A read problem is added to `problems`.
CopyOutcome CopyData(OpenSource& source, const std::string& path, ArchiveFile& archive, char* buffer,
                     DWORD copyBlock, ArchiveSink& sink, std::vector<SourceProblem>& problems)
{
    unsigned long long remaining = source.size;
    while (remaining > 0) {
        const DWORD wanted = remaining < copyBlock ? static_cast<DWORD>(remaining) : copyBlock;
        DWORD got = 0;
        if (!ReadFile(source.file.get(), buffer, wanted, &got, nullptr)) {
            problems.push_back({ path, SourceProblemKind::ReadFailed, GetLastError() });
            break;
        }
        if (got > 0 && !archive.Write(buffer, got, path))
            return CopyOutcome::WriteFailed;
        remaining -= got;
        if (got < wanted) {
            if (remaining > 0)
                problems.push_back({ path, SourceProblemKind::Shrank, 0 });
            break;
        }
        if (sink.Cancelled())
            return CopyOutcome::Cancelled;
    }
    // Whatever could not be read is zeros, so the entry keeps the size its header gives.
    if (!archive.WriteZeros(remaining, path)
        || !archive.WriteZeros((kTarBlockSize - source.size % kTarBlockSize) % kTarBlockSize, path))
        return CopyOutcome::WriteFailed;
    if (remaining > 0)
        return CopyOutcome::Problem;
    LARGE_INTEGER now;
    if (GetFileSizeEx(source.file.get(), &now) && static_cast<unsigned long long>(now.QuadPart) > source.size) {
        problems.push_back({ path, SourceProblemKind::Grew, 0 });
        return CopyOutcome::Problem;
    }
    return CopyOutcome::Whole;
}

// The archive's size from the sources as they are now, with the names they will get.
unsigned long long ExpectedSize(const std::vector<std::string>& sources)
{
    TarMemberNames names;
    unsigned long long entries = 0;
    for (const std::string& path : sources) {
        OpenSource source;
        DWORD error;
        if (Open(path, source, error))
            entries += TarEntrySize(names.Claim(TarBaseName(path)), source.size);
    }
    return TarArchiveSize(entries);
}

ArchiveResult Finish(ArchiveResult result, const char* archivePath)
{
    if (result.status != ArchiveStatus::Created && result.status != ArchiveStatus::Incomplete)
        DeleteFileA(archivePath);
    if (result.status == ArchiveStatus::Failed)
        result.errorText = SystemErrorText(result.error);
    return result;
}

ArchiveResult Failure(DWORD error)
{
    ArchiveResult result;
    result.status = ArchiveStatus::Failed;
    result.error = error;
    return result;
}

} // namespace

std::string SystemErrorText(DWORD code)
{
    SetLastError(code);
    std::string text = CWindowsError("%s", "").SystemMessageText();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

ArchiveResult WriteUploadArchive(const char* archivePath, const std::vector<std::string>& sources,
                                 ArchiveSink& sink, DWORD copyBlock)
{
    ArchiveResult result;
    const unsigned long long expected = ExpectedSize(sources);
    if (expected > kMaxArchiveSize) {
        result.status = ArchiveStatus::TooLarge;
        result.archiveSize = expected;
        return Finish(result, archivePath);
    }
    sink.Started(expected / kTarBlockSize);

    FileHandle file(CreateFileA(archivePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        return Finish(Failure(GetLastError()), archivePath);
    std::unique_ptr<char[]> buffer(new char[copyBlock]);
    ArchiveFile archive(file.get(), sink);
    TarMemberNames names;

    for (const std::string& path : sources) {
        if (sink.Cancelled()) {
            result.status = ArchiveStatus::Cancelled;
            file.Close();
            return Finish(result, archivePath);
        }
        OpenSource source;
        DWORD error = ERROR_SUCCESS;
        if (!Open(path, source, error)) {
            result.problems.push_back({ path, SourceProblemKind::CannotOpen, error });
            continue;
        }
        TarMember member;
        member.name = names.Claim(TarBaseName(path));
        member.mode = TarModeOf(source.info.dwFileAttributes, member.name);
        member.size = source.size;
        member.mtime = TarTimeOf(source.info.ftLastWriteTime);
        member.type = '0';
        // A source that grew since the sizing pass must not take the archive past the limit.
        if (archive.size() + TarArchiveSize(TarEntrySize(member.name, member.size)) > kMaxArchiveSize) {
            result.status = ArchiveStatus::TooLarge;
            result.archiveSize = archive.size() + TarArchiveSize(TarEntrySize(member.name, member.size));
            file.Close();
            return Finish(result, archivePath);
        }
        const std::string head = BuildTarEntryHead(member);
        if (!archive.Write(head.data(), static_cast<DWORD>(head.size()), path)) {
            file.Close();
            return Finish(Failure(archive.error()), archivePath);
        }
        ++result.packedFiles;
        if (sink.Cancelled()) {
            result.status = ArchiveStatus::Cancelled;
            file.Close();
            return Finish(result, archivePath);
        }
        const CopyOutcome outcome = CopyData(source, path, archive, buffer.get(), copyBlock, sink, result.problems);
        if (outcome == CopyOutcome::WriteFailed) {
            file.Close();
            return Finish(Failure(archive.error()), archivePath);
        }
        if (outcome == CopyOutcome::Cancelled) {
            result.status = ArchiveStatus::Cancelled;
            file.Close();
            return Finish(result, archivePath);
        }
    }

    if (sink.Cancelled()) {
        result.status = ArchiveStatus::Cancelled;
        file.Close();
        return Finish(result, archivePath);
    }
    if (!archive.WriteZeros(2 * kTarBlockSize, std::string())
        || !archive.WriteZeros(TarArchiveSize(archive.size() - 2 * kTarBlockSize) - archive.size(), std::string())) {
        file.Close();
        return Finish(Failure(archive.error()), archivePath);
    }
    if (!FlushFileBuffers(file.get())) {
        const DWORD error = GetLastError();
        file.Close();
        return Finish(Failure(error), archivePath);
    }
    file.Close();
    result.archiveSize = archive.size();
    if (result.packedFiles == 0 && !sources.empty())
        result.status = ArchiveStatus::NothingPacked;
    else
        result.status = result.problems.empty() ? ArchiveStatus::Created : ArchiveStatus::Incomplete;
    return Finish(result, archivePath);
}
