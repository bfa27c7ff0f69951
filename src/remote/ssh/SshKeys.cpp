#include "remote/ssh/SshKeys.h"

#include "remote/ssh/SshError.h"

#include <QFile>
#include <QtEndian>

namespace korvane {
namespace {

/// Maximum size of a key file, in bytes.
constexpr qint64 keyFileLimit = 1 << 18;

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(keyFileLimit) : QByteArray();
}

/// The bytes after the first text, which is preceded by its length.
QByteArray afterText(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return {};
    return bytes.mid(4 + static_cast<qsizetype>(qFromBigEndian<quint32>(bytes.constData())));
}

} // namespace

QString fingerprint(ssh_key key) {
    unsigned char* digest = nullptr;
    std::size_t length = 0;
    if (!key || ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &digest, &length) != 0)
        return {};
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, digest, length);
    QString whole =
        QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key))) + u' ' + QString::fromLatin1(text);
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&digest);
    return whole;
}

QByteArray publicBlob(ssh_key key) {
    char* base64 = nullptr;
    if (!key || ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
        return {};
    QByteArray blob = QByteArray::fromBase64(base64);
    ssh_string_free_char(base64);
    return blob;
}

bool isKnownKind(const QByteArray& blob) {
    const QByteArray base64 = blob.toBase64();
    const QByteArray name = blob.mid(4, blob.size() - afterText(blob).size() - 4);
    const ssh_keytypes_e type = ssh_key_type_from_name(name.constData());
    ssh_key key = nullptr;
    if (ssh_pki_import_pubkey_base64(base64.constData(), type, &key) != SSH_OK)
        ssh_pki_import_cert_base64(base64.constData(), type, &key);
    return Key(key) != nullptr;
}

Key publicKeyIn(const QString& path) {
    ssh_key key = nullptr;
    ssh_pki_import_pubkey_file(QFile::encodeName(path).constData(), &key);
    return Key(key);
}

Key publicKeyFor(const QString& privateKeyPath) {
    Key own = publicKeyIn(privateKeyPath);
    return own ? std::move(own) : publicKeyIn(privateKeyPath + QStringLiteral(".pub"));
}

bool wantsPassPhrase(const QString& privateKeyPath) {
    const QByteArray content = contentOf(privateKeyPath);
    if (content.contains("ENCRYPTED"))
        return true;
    const QByteArray head = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const qsizetype begin = content.indexOf(head);
    if (begin < 0)
        return false;
    // "openssh-key-v1", a zero, and the name of the cipher.
    const QByteArray body = QByteArray::fromBase64(content.mid(begin + head.size(), 256));
    return body.size() > 23 && body.mid(15, 8) != QByteArray("\0\0\0\4none", 8);
}

Result<Key> privateKeyIn(const QString& path, const std::optional<QString>& passPhrase) {
    // Without a pass phrase the library would ask for one on the terminal.
    const auto noAnswer = [](const char*, char*, std::size_t, int, int, void*) { return -1; };
    const QByteArray phrase = passPhrase.value_or(QString()).toUtf8();
    ssh_key key = nullptr;
    const int result =
        ssh_pki_import_privkey_file(QFile::encodeName(path).constData(),
                                    phrase.isEmpty() ? nullptr : phrase.constData(), noAnswer, nullptr, &key);
    if (result == SSH_OK)
        return Key(key);
    if (result == SSH_EOF)
        return sshError(SshErrorCode::Denied,
                        SshTexts::tr("The private key \"%1\" cannot be read.").arg(path));
    return sshError(SshErrorCode::Denied, wantsPassPhrase(path)
                                              ? SshTexts::tr("The pass phrase of \"%1\" is wrong.").arg(path)
                                              : SshTexts::tr("\"%1\" is no private key.").arg(path));
}

bool addCertificate(ssh_key privateKey, const QString& privateKeyPath, const QStringList& certificatePaths) {
    ssh_key own = nullptr;
    ssh_pki_export_privkey_to_pubkey(privateKey, &own);
    const QByteArray plain = afterText(publicBlob(Key(own).get()));
    for (const QString& path : certificatePaths + QStringList(privateKeyPath + QStringLiteral("-cert.pub"))) {
        // A certificate repeats the key after its type and a nonce.
        const QByteArray words = contentOf(path).simplified();
        const QByteArray about = afterText(afterText(QByteArray::fromBase64(words.split(' ').value(1))));
        if (plain.isEmpty() || !about.startsWith(plain))
            continue;
        ssh_key found = nullptr;
        ssh_pki_import_cert_file(QFile::encodeName(path).constData(), &found);
        const Key certificate(found);
        if (certificate && ssh_pki_copy_cert_to_privkey(certificate.get(), privateKey) == SSH_OK)
            return true;
    }
    return false;
}

} // namespace korvane
