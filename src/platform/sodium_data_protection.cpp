/*
 * Seals and opens byte blobs with one master key that is loaded on demand and then held in memory.
 * ensureReady() has to succeed first; until then protect() and unprotect() return nothing. The
 * load looks for a key file, then the keyring, and creates a key only where no earlier one is
 * known to exist. A marker file on disk carries the knowledge that the keyring took the key from
 * one run to the next. Within a run, callers that arrive during a load wait for its signal instead
 * of starting another.
 */
#include "platform/sodium_data_protection.h"

#include "utils/app_paths.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Ties the header's constant, which sizes _key, to libsodium's key length. The memcpy in
// ensureReady() and the secretbox calls rely on the two being equal.
static_assert(SodiumDataProtection::kKeyBytes == crypto_secretbox_KEYBYTES);

namespace {

const char kTag[] = "DataProtection";
constexpr char kMagic[] = {'Z', 'D', 'P'};
constexpr char kVersion1 = 0x01;
constexpr qsizetype kHeaderBytes = sizeof(kMagic) + 1;
// 4 header bytes + 24 nonce bytes + 16 MAC bytes = 44, so even an empty plaintext becomes a
// 44-byte blob.
constexpr qsizetype kOverheadBytes = kHeaderBytes + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

const QString kKeychainService = QStringLiteral("Zarvo");
const QString kKeychainKey = QStringLiteral("master-key");

// A key copy in transit; wiped whenever it goes out of scope, moved or not.
struct SecretKey
{
    unsigned char bytes[crypto_secretbox_KEYBYTES] = {};
    SecretKey() = default;
    // Declaring the copy operations means no implicit moves exist: moving a SecretKey copies it,
    // and the source still wipes its own bytes on destruction.
    SecretKey(const SecretKey &other) { std::memcpy(bytes, other.bytes, sizeof bytes); }
    SecretKey &operator=(const SecretKey &other)
    {
        std::memcpy(bytes, other.bytes, sizeof bytes);
        return *this;
    }
    ~SecretKey() { sodium_memzero(bytes, sizeof bytes); }

    static SecretKey random()
    {
        SecretKey key;
        randombytes_buf(key.bytes, sizeof key.bytes);
        return key;
    }
};

bool sodiumReady()
{
    // sodium_init() returns 1 when the library is already initialised, so only a negative result
    // is a failure. The static keeps the first answer for the whole process.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

QString errnoText()
{
    // Reads the current errno, so it must run before another call can change it. Callers that
    // saved an error code put it back into errno first.
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool keyringSwitchedOff()
{
    return qEnvironmentVariable("ZARVO_KEYRING").compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
}

bool sessionBusPresent()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// ---- key file -------------------------------------------------------------

bool writeAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        // write() may take fewer bytes than asked. If it takes 20 of 32, data moves on by 20 and
        // the next round writes the remaining 12.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::optional<SecretKey> readKeyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, so a link is
    // never followed to a key elsewhere.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        zlog(kTag, QStringLiteral("cannot open key file: ") + errnoText());
        return std::nullopt;
    }
    struct stat st {};
    // Checks the open descriptor rather than the path, so type and size belong to the very file
    // that is read below, even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        zlog(kTag, QStringLiteral("key file is not a regular file: ") + path);
        return std::nullopt;
    }
    // A key file of another size is never replaced: whatever it once held may
    // still be the key to stored secrets, so a person has to look at it.
    if (st.st_size != crypto_secretbox_KEYBYTES) {
        ::close(fd);
        zlog(kTag, QStringLiteral("key file has %1 bytes, expected %2; left untouched: ")
                           .arg(qint64(st.st_size))
                           .arg(crypto_secretbox_KEYBYTES)
                       + path);
        return std::nullopt;
    }
    SecretKey key;
    size_t got = 0;
    while (got < sizeof key.bytes) {
        const ssize_t n = ::read(fd, key.bytes + got, sizeof key.bytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, for instance because it shrank after the size check.
        // The partial key is then rejected below.
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    if (got != sizeof key.bytes) {
        zlog(kTag, QStringLiteral("key file could not be read whole: ") + path);
        return std::nullopt;
    }
    return key;
}

// Creates the key file with a fresh key, or reads the one another process
// created first. The key is written and synced under a temporary name and
// then hard-linked into place, so the real name never shows a partial key
// (a crash mid-write would otherwise leave a short file that blocks every
// later start) and two processes starting together agree on one key.
std::optional<SecretKey> createOrReadKeyFile(const QString &path)
{
    const SecretKey key = SecretKey::random();
    const QByteArray native = QFile::encodeName(path);

    // Returns 0 or an errno value. O_EXCL turns an existing target into EEXIST instead of
    // overwriting it, which both callers below depend on.
    const auto writeNew = [&key](const QByteArray &target) -> int {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        const bool ok = writeAll(fd, key.bytes, sizeof key.bytes) && ::fsync(fd) == 0;
        // Saved at once, because close() and unlink() may overwrite errno. The EIO fallback below
        // keeps a failure from being returned as 0, which would mean success.
        const int err = ok ? 0 : errno;
        ::close(fd);
        if (!ok)
            ::unlink(target.constData());
        return ok ? 0 : (err ? err : EIO);
    };

    // The temporary name extends the final path, so both lie in the same directory, as a hard link
    // needs one file system. Process id and random number keep concurrent starts apart.
    QByteArray temp = native + ".new-" + QByteArray::number(qint64(::getpid())) + '-'
                      + QByteArray::number(randombytes_random(), 16);
    int err = writeNew(temp);
    if (err == 0) {
        // link() fails with EEXIST when the name is taken, where rename() would replace the other
        // process's key. The loser drops its own random key and reads the winner's.
        const int linked = ::link(temp.constData(), native.constData());
        const int linkErr = linked == 0 ? 0 : errno;
        ::unlink(temp.constData());
        if (linked == 0)
            return key;
        if (linkErr == EEXIST)
            return readKeyFile(path);
        // Some file systems have no hard links; create the final name directly.
        if (linkErr != EPERM && linkErr != ENOTSUP && linkErr != EOPNOTSUPP && linkErr != EXDEV
            && linkErr != EMLINK) {
            errno = linkErr;
            zlog(kTag, QStringLiteral("cannot place key file: ") + errnoText());
            return std::nullopt;
        }
    }
    // Reached when the temporary file could not be written or linking is not supported here.
    // O_EXCL still lets just one process create the name.
    err = writeNew(native);
    if (err == 0)
        return key;
    if (err == EEXIST)
        return readKeyFile(path);
    errno = err;
    zlog(kTag, QStringLiteral("cannot create key file: ") + errnoText());
    return std::nullopt;
}

// ---- keyring --------------------------------------------------------------

struct JobDeleter
{
    // The coroutine may be resumed from inside the job's own finished signal, so deletion is left
    // to the event loop.
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
using JobPtr = std::unique_ptr<QKeychain::Job, JobDeleter>;

// Runs a keychain job. False when it did not finish in time; the job then
// stays alive (a keyring backend may still answer into it) and frees itself
// once it finishes.
QCoro::Task<bool> runJob(JobPtr &job, std::chrono::milliseconds timeout)
{
    // Without this the job would delete itself after finishing, while the callers still read its
    // error and data.
    job->setAutoDelete(false);
    // The wait is set up (the task runs eagerly to its first suspension)
    // before the job starts, so an early finish cannot be missed.
    auto finished = qCoro(job.get(), &QKeychain::Job::finished, timeout);
    job->start();
    const auto result = co_await finished;
    if (!result) {
        // Ownership passes from the caller's pointer to the job itself, so after a false result
        // the caller's JobPtr is null and must not be used.
        job.release()->setAutoDelete(true);
        co_return false;
    }
    co_return true;
}

enum class KeyringAnswer { Found, NotFound, Unavailable };

struct KeyringRead
{
    // The default covers both a timeout and any keychain error other than a missing entry; error
    // then holds the reason.
    KeyringAnswer answer = KeyringAnswer::Unavailable;
    std::optional<SecretKey> key;
    qsizetype storedBytes = 0;
    QString error;
};

QCoro::Task<KeyringRead> readKeyring(std::chrono::milliseconds timeout)
{
    // Points to the same object that job owns, kept for the calls that the base class lacks. It is
    // used only after runJob() returned true.
    auto *read = new QKeychain::ReadPasswordJob(kKeychainService);
    read->setKey(kKeychainKey);
    JobPtr job(read);
    KeyringRead out;
    if (!co_await runJob(job, timeout)) {
        out.error = QStringLiteral("no answer within %1 ms").arg(timeout.count());
        co_return out;
    }
    switch (job->error()) {
    case QKeychain::NoError: {
        QByteArray data = read->binaryData();
        out.answer = KeyringAnswer::Found;
        out.storedBytes = data.size();
        // An entry of another size still counts as Found but leaves key empty. loadKey() can then
        // refuse it instead of treating it as missing and overwriting it.
        if (data.size() == crypto_secretbox_KEYBYTES) {
            SecretKey key;
            std::memcpy(key.bytes, data.constData(), sizeof key.bytes);
            out.key = key;
        }
        data.detach();
        sodium_memzero(data.data(), size_t(data.size()));
        break;
    }
    case QKeychain::EntryNotFound:
        out.answer = KeyringAnswer::NotFound;
        break;
    default:
        out.error = job->errorString();
        break;
    }
    co_return out;
}

QCoro::Task<bool> writeKeyring(const SecretKey &key, std::chrono::milliseconds timeout)
{
    auto *write = new QKeychain::WritePasswordJob(kKeychainService);
    write->setKey(kKeychainKey);
    QByteArray data(reinterpret_cast<const char *>(key.bytes), sizeof key.bytes);
    write->setBinaryData(data);
    // The job may share this buffer. The non-const data() detaches first, so the wipe clears this
    // copy and not the bytes about to be written.
    sodium_memzero(data.data(), size_t(data.size()));
    JobPtr job(write);
    // After a timeout the keyring may still store the key later. loadKey() then falls back to a
    // key file, which takes precedence over the keyring on later starts.
    if (!co_await runJob(job, timeout)) {
        zlog(kTag, QStringLiteral("keyring did not confirm the new key in time"));
        co_return false;
    }
    if (job->error() != QKeychain::NoError) {
        zlog(kTag, QStringLiteral("keyring refused the new key: ") + job->errorString());
        co_return false;
    }
    co_return true;
}

bool writeMarker(const QString &path)
{
    // QSaveFile puts the file in place only on commit(). The code tests just whether the marker
    // exists; its text is for people.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("The Zarvo master key is kept in the desktop keyring (service \"Zarvo\").\n");
    return file.commit();
}

// Where the key comes from, in order: an existing key file (once created it
// is what earlier secrets were sealed with); the keyring; a new key file. A
// keyring that once took the key but does not answer now is not replaced by
// a key file, because that file would then win for good.
QCoro::Task<std::optional<SecretKey>> loadKey(SodiumDataProtection::KeyStore store)
{
    const QString keyFile = SodiumDataProtection::keyFilePath();
    const QString marker = SodiumDataProtection::keyringMarkerPath();

    struct stat st {};
    // lstat() also sees a dangling link. Anything under this name leads to readKeyFile(), which
    // may refuse it, and never to a new key.
    if (::lstat(QFile::encodeName(keyFile).constData(), &st) == 0)
        co_return readKeyFile(keyFile);

    const bool keyInKeyring = QFileInfo::exists(marker);
    // With no session bus the keyring is not asked at all, which spares the wait for a timeout.
    const bool tryKeyring = store == SodiumDataProtection::KeyStore::KeyringOrFile && !keyringSwitchedOff()
                            && sessionBusPresent();
    if (tryKeyring) {
        const auto timeout = keyInKeyring ? SodiumDataProtection::kKeyringKnownTimeout
                                          : SodiumDataProtection::kKeyringProbeTimeout;
        const KeyringRead read = co_await readKeyring(timeout);
        switch (read.answer) {
        case KeyringAnswer::Found:
            if (read.key)
                co_return read.key;
            zlog(kTag, QStringLiteral("keyring entry has %1 bytes, expected %2; left untouched")
                           .arg(read.storedBytes)
                           .arg(crypto_secretbox_KEYBYTES));
            co_return std::nullopt;
        case KeyringAnswer::NotFound: {
            if (keyInKeyring)
                zlog(kTag, QStringLiteral("the keyring no longer holds the key; making a new one"));
            const SecretKey key = SecretKey::random();
            // The marker is written only after the keyring confirmed the key, so it never
            // announces a key that was not stored. If writing the marker fails, the key is still
            // used.
            if (co_await writeKeyring(key, timeout)) {
                if (!writeMarker(marker))
                    zlog(kTag, QStringLiteral("cannot write keyring marker: ") + marker);
                co_return key;
            }
            break; // the keyring has nothing of ours: a key file is safe
        }
        case KeyringAnswer::Unavailable:
            if (keyInKeyring) {
                zlog(kTag, QStringLiteral("the keyring holds the key but did not answer: ") + read.error);
                co_return std::nullopt;
            }
            zlog(kTag, QStringLiteral("keyring unavailable (") + read.error + QStringLiteral("); using the key file"));
            break;
        }
    } else if (keyInKeyring) {
        // Failing is deliberate: a new key file would be found first from then on, and data sealed
        // with the keyring's key could not be opened.
        zlog(kTag, QStringLiteral("the key is kept in the keyring, which is not reachable here"));
        co_return std::nullopt;
    }
    co_return createOrReadKeyFile(keyFile);
}

} // namespace

SodiumDataProtection::SodiumDataProtection(KeyStore store, QObject *parent)
    : QObject(parent)
    , _store(store)
{
}

SodiumDataProtection::~SodiumDataProtection()
{
    sodium_memzero(_key.data(), _key.size());
}

QString SodiumDataProtection::keyFilePath()
{
    return AppPaths::appSupportDir() + QStringLiteral("/zarvo_master.key");
}

QString SodiumDataProtection::keyringMarkerPath()
{
    return AppPaths::appSupportDir() + QStringLiteral("/zarvo_master.key.in-keyring");
}

QCoro::Task<bool> SodiumDataProtection::ensureReady()
{
    if (_ready)
        co_return true;
    // The object may be destroyed while the coroutine is suspended. Members may be touched after a
    // co_await only once self has been checked.
    QPointer<SodiumDataProtection> self(this);
    if (_loading) {
        const auto settled = co_await qCoro(this, &SodiumDataProtection::loadSettled);
        co_return self && settled;
    }
    if (!sodiumReady()) {
        zlog(kTag, QStringLiteral("libsodium failed to initialise"));
        co_return false;
    }
    // Set before the first suspension of the load, so a call arriving meanwhile takes the waiting
    // branch above.
    _loading = true;
    std::optional<SecretKey> key = co_await loadKey(_store);
    if (!self)
        co_return false;
    // Cleared before the signal, so a waiter resumed by it can call ensureReady() again. A failed
    // load is not remembered; the next call tries anew.
    _loading = false;
    if (key) {
        std::memcpy(_key.data(), key->bytes, _key.size());
        _ready = true;
    }
    Q_EMIT loadSettled(_ready);
    co_return _ready;
}

std::optional<QByteArray> SodiumDataProtection::protect(const QByteArray &plain)
{
    if (!_ready)
        return std::nullopt;
    // Keeps the size sum below from overflowing.
    if (plain.size() > std::numeric_limits<qsizetype>::max() - kOverheadBytes)
        return std::nullopt;

    // For 100 plaintext bytes the blob has 144: magic at 0 to 2, version at 3, nonce at 4 to 27,
    // and 116 bytes of MAC and ciphertext from 28.
    QByteArray sealed(kOverheadBytes + plain.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    std::memcpy(out, kMagic, sizeof kMagic);
    out[sizeof kMagic] = kVersion1;
    unsigned char *nonce = out + kHeaderBytes;
    // Each call needs a new nonce, since repeating one under the same key breaks secretbox's
    // secrecy. Equal plaintexts therefore give different blobs.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char *>(plain.constData()),
                              static_cast<unsigned long long>(plain.size()), nonce, _key.data())
        != 0)
        return std::nullopt;
    return sealed;
}

std::optional<QByteArray> SodiumDataProtection::unprotect(const QByteArray &sealed)
{
    // The lower bound keeps the header reads and the subtractions below in range; exactly 44 bytes
    // yields an empty plaintext.
    if (!_ready || sealed.size() < kOverheadBytes)
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    if (std::memcmp(in, kMagic, sizeof kMagic) != 0 || in[sizeof kMagic] != kVersion1)
        return std::nullopt;

    const unsigned char *nonce = in + kHeaderBytes;
    const unsigned char *box = nonce + crypto_secretbox_NONCEBYTES;
    // A 144-byte blob leaves 144 - 4 - 24 = 116 box bytes, and taking off the 16-byte MAC gives
    // 100 bytes of plaintext.
    const qsizetype boxBytes = sealed.size() - kHeaderBytes - crypto_secretbox_NONCEBYTES;
    QByteArray plain(boxBytes - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // Fails when the MAC does not match, as with altered data or another key. The header is
    // outside the MAC, hence the separate comparison above.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), box,
                                   static_cast<unsigned long long>(boxBytes), nonce, _key.data())
        != 0)
        return std::nullopt;
    return plain;
}

DataProtection::KeyPlace SodiumDataProtection::keyPlace() const
{
    // Looks for the marker on disk at each call, so it works before any key is loaded.
    return _store == KeyStore::KeyringOrFile && QFile::exists(keyringMarkerPath()) ? KeyPlace::keyring
                                                                                    : KeyPlace::keyFile;
}

DataProtection &DataProtection::instance()
{
    static SodiumDataProtection protection;
    return protection;
}
