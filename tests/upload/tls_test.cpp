// HTTPS to the reference receiver with a certificate from a test authority made here: refused
// in plain words while the authority is unknown, accepted once the prefix trusts it, and
// refused for a host name the certificate was not issued for. Each case runs in its own
// process (as CTest runs them): a process keeps the trust it found at its first connection.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "host_command.h"
#include "product_registry.h"
#include "receiver.h"
#include "test_files.h"
#include "upload_driver.h"
#include "upload_fixtures.h"

namespace {

// Makes a test authority and a certificate for "localhost" signed by it, in `folder`.
bool MakeCertificates(const std::string& folder)
{
    const std::string dir = ShellQuote(UnixPath(folder));
    HostResult made = RunHostCommand(
        "cd " + dir + " || exit 1\n"
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2"
        " -subj '/CN=Supportal Test Authority' -addext 'basicConstraints=critical,CA:TRUE'"
        " -addext 'keyUsage=critical,keyCertSign,cRLSign' || exit 1\n"
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=localhost' || exit 1\n"
        "printf 'subjectAltName=DNS:localhost\\nbasicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n' > ext.cnf\n"
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
        " -extfile ext.cnf || exit 1\n"
        "cat server.pem ca.pem > chain.pem && openssl x509 -in ca.pem -outform DER -out ca.der");
    return made.finished && made.exitCode == 0;
}

// Trusts a certificate as a root authority of the prefix for its scope. The system store
// keeps an addition in the registry only once it is closed; and a process builds its chain
// engine once, so the authority must be trusted before the process's first TLS connection.
class TrustedAuthority {
public:
    explicit TrustedAuthority(const std::string& derPath)
    {
        const std::string der = ReadBytes(derPath);
        HCERTSTORE store = OpenRoot();
        PCCERT_CONTEXT added = nullptr;
        if (store && CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                      static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                      &added)) {
            m_hashLength = sizeof m_hash;
            m_trusted = CertGetCertificateContextProperty(added, CERT_SHA1_HASH_PROP_ID, m_hash, &m_hashLength) != FALSE;
            CertFreeCertificateContext(added);
        }
        if (store)
            CertCloseStore(store, 0);
    }
    ~TrustedAuthority()
    {
        if (!m_trusted)
            return;
        HCERTSTORE store = OpenRoot();
        CRYPT_HASH_BLOB hash = { m_hashLength, m_hash };
        if (PCCERT_CONTEXT found = store ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH,
                                                                       &hash, nullptr)
                                         : nullptr)
            CertDeleteCertificateFromStore(found);   // frees the context too
        if (store)
            CertCloseStore(store, 0);
    }
    TrustedAuthority(const TrustedAuthority&) = delete;
    TrustedAuthority& operator=(const TrustedAuthority&) = delete;

    bool trusted() const { return m_trusted; }

private:
    static HCERTSTORE OpenRoot()
    {
        return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    }

    bool m_trusted = false;
    BYTE m_hash[20];
    DWORD m_hashLength = 0;
};

class TlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteProductKey();
        ASSERT_TRUE(MakeCertificates(m_folder.path()));
        WriteFileOfSize(m_archive, 20480, 5);
    }
    void TearDown() override { DeleteProductKey(); }

    std::string Options() const
    {
        return "--cert " + ShellQuote(UnixPath(m_folder / "chain.pem")) + " --key "
               + ShellQuote(UnixPath(m_folder / "server.key"));
    }

    TempFolder m_folder{ "tls" };
    std::string m_archive = m_folder / "SupportalUpload.tar";
};

} // namespace

TEST_F(TlsTest, AnUnknownAuthorityIsRefusedInPlainWords)
{
    Receiver receiver(Options());
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url("https", "localhost"));

    const UploadRun run = RunUploadArchive(m_archive, { { "anna", "pw", "4711", "" } });
    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("Upload failed in operation: HttpSendRequestEx()", run.uploads[0].status);
    EXPECT_EQ("The certificate of the server localhost was refused: it was not issued by a trusted certificate "
              "authority (WININET error code 12045).",
              run.uploads[0].detail);
    EXPECT_EQ(UploadOutcome::Failed, run.result.lastUpload);
    EXPECT_EQ(0, receiver.Requests()) << "nothing was sent";
}

TEST_F(TlsTest, ATrustedAuthorityIsAccepted)
{
    TrustedAuthority authority(m_folder / "ca.der");
    ASSERT_TRUE(authority.trusted());
    Receiver receiver(Options());
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url("https", "localhost"));

    const UploadRun run = RunUploadArchive(m_archive, { { "anna", "pw", "4711", "" } });
    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("Upload complete.", run.uploads[0].status) << run.uploads[0].detail;
    ASSERT_TRUE(receiver.WaitForReceipts(1));
    EXPECT_EQ(HostMd5({ m_archive })[m_archive], receiver.Receipt(1)["part.md5"]);
}

TEST_F(TlsTest, ACertificateForAnotherNameIsRefused)
{
    TrustedAuthority authority(m_folder / "ca.der");
    ASSERT_TRUE(authority.trusted());
    Receiver receiver(Options());
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    SetProductString("WebServicesUrl", receiver.Url("https", "127.0.0.1"));

    const UploadRun run = RunUploadArchive(m_archive, { { "anna", "pw", "4711", "" } });
    ASSERT_EQ(1u, run.uploads.size());
    EXPECT_EQ("Upload failed in operation: HttpSendRequestEx()", run.uploads[0].status);
    EXPECT_EQ("The certificate of the server 127.0.0.1 was refused: it was issued for another host name "
              "(WININET error code 12038).",
              run.uploads[0].detail);
    EXPECT_EQ(0, receiver.Requests());
}
