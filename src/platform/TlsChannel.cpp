#include "platform/TlsChannel.h"

#include "platform/SystemNames.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslKey>

namespace {

using Kind = ChannelFailure::Kind;

// The alerts a server ends the handshake with when it does not take our certificate (or wants
// one), by their protocol names: OpenSSL 3.0 calls TLS 1.3's "certificate required" unknown.
QString certificateAlertName(QSsl::AlertType type)
{
    switch (type) {
    case QSsl::AlertType::HandshakeFailure:
        return QStringLiteral("handshake failure");
    case QSsl::AlertType::NoCertificate:
        return QStringLiteral("no certificate");
    case QSsl::AlertType::BadCertificate:
        return QStringLiteral("bad certificate");
    case QSsl::AlertType::UnsupportedCertificate:
        return QStringLiteral("unsupported certificate");
    case QSsl::AlertType::CertificateRevoked:
        return QStringLiteral("certificate revoked");
    case QSsl::AlertType::CertificateExpired:
        return QStringLiteral("certificate expired");
    case QSsl::AlertType::CertificateUnknown:
        return QStringLiteral("certificate unknown");
    case QSsl::AlertType::UnknownCa:
        return QStringLiteral("unknown CA");
    case QSsl::AlertType::AccessDenied:
        return QStringLiteral("access denied");
    case QSsl::AlertType::DecryptError:
        return QStringLiteral("decrypt error");
    case QSsl::AlertType::CertificateRequired:
        return QStringLiteral("certificate required");
    default:
        break;
    }
    return {};
}

bool isExpiry(QSslError::SslError error)
{
    return error == QSslError::CertificateExpired || error == QSslError::CertificateNotYetValid;
}

// The names a certificate is made out to: its alternative names, else its common name.
QString namesOf(const QSslCertificate& certificate)
{
    QStringList names = certificate.subjectAlternativeNames().values();
    if (names.isEmpty())
        names = certificate.subjectInfo(QSslCertificate::CommonName);
    return names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral(", "));
}

// A PEM key that only a passphrase opens, in either of the forms openssl writes.
bool isEncryptedKey(const QByteArray& bytes)
{
    return bytes.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----") ||
           bytes.contains("Proc-Type: 4,ENCRYPTED");
}

// A system's whole bundle of authorities takes a few hundred KB; this stops a wrong file.
constexpr qint64 kMaxTrustFileSize = 4 * 1024 * 1024;

// The file's bytes, or *why not; a name from the command line may hold bytes that are no text.
std::optional<QByteArray> readFile(const QString& path, QString* why)
{
    std::optional<QByteArray> bytes = SystemNames::readStart(path, kMaxTrustFileSize, why);
    if (bytes && bytes->size() > kMaxTrustFileSize) {
        *why = TlsChannel::tr("it is larger than %1 MiB")
                   .arg(QString::number(kMaxTrustFileSize / (1024 * 1024)));
        return std::nullopt;
    }
    return bytes;
}

QList<QSslCertificate> certificatesIn(const QByteArray& bytes)
{
    QList<QSslCertificate> certificates = QSslCertificate::fromData(bytes, QSsl::Pem);
    if (certificates.isEmpty())
        certificates = QSslCertificate::fromData(bytes, QSsl::Der);
    certificates.removeIf([](const QSslCertificate& c) { return c.isNull(); });
    return certificates;
}

QSslKey keyIn(const QByteArray& bytes)
{
    for (const QSsl::EncodingFormat format : {QSsl::Pem, QSsl::Der}) {
        for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            QSslKey key(bytes, algorithm, format, QSsl::PrivateKey);
            if (!key.isNull())
                return key;
        }
    }
    return {};
}

} // namespace

TlsChannel::TlsChannel(const QString& host, quint16 port, const TlsTrust& trust, QObject* parent)
    : TcpChannel(host, port, std::make_unique<QSslSocket>(), parent)
    , m_trust(trust)
{
    QSslSocket& socket = ssl();
    connect(&socket, &QSslSocket::sslErrors, this, &TlsChannel::onSslErrors);
    connect(&socket, &QSslSocket::encrypted, this, &TlsChannel::onEncrypted);
    connect(&socket, &QSslSocket::alertReceived, this, &TlsChannel::onAlertReceived);
    connect(this, &LineChannel::bytesReceived, this, [this] { m_heard = true; });
}

QSslSocket& TlsChannel::ssl() const
{
    return static_cast<QSslSocket&>(socket());
}

QString TlsChannel::channelName() const
{
    return QStringLiteral("tls:") + endpoint();
}

QString TlsChannel::subjectText(const QSslCertificate& certificate)
{
    // The most telling first, as a certificate is usually read.
    static const QList<QByteArray> order{"CN", "OU", "O", "L", "ST", "C"};
    QList<QByteArray> attributes = certificate.subjectInfoAttributes();
    std::stable_sort(attributes.begin(), attributes.end(), [](const auto& a, const auto& b) {
        const auto rank = [](const QByteArray& x) {
            const qsizetype at = order.indexOf(x);
            return at < 0 ? order.size() : at;
        };
        return rank(a) < rank(b);
    });
    QStringList parts;
    for (const QByteArray& attribute : std::as_const(attributes)) {
        for (const QString& value : certificate.subjectInfo(attribute))
            parts.append(QString::fromLatin1(attribute) + u'=' + value);
    }
    return parts.join(QStringLiteral(", "));
}

QString TlsChannel::fingerprint(const QSslCertificate& certificate)
{
    return TlsTrust::pinText(certificate.digest(QCryptographicHash::Sha256));
}

void TlsChannel::open()
{
    if (state() != State::Closed)
        return;
    m_identity.reset();
    m_refusal = {};
    m_heard = false;
    setState(State::Opening);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (const ChannelFailure problem = configure(configuration); !problem.isNone()) {
        fail(problem);
        return;
    }
    ssl().setSslConfiguration(configuration);
    // The host name given is the one the certificate must name.
    ssl().connectToHostEncrypted(host(), port());
}

ChannelFailure TlsChannel::configure(QSslConfiguration& configuration)
{
    const auto unusable = [](const QString& text) {
        return ChannelFailure::of(Kind::TlsFileUnusable, ChannelFailure::kTlsFileUnusable, text);
    };
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_pin.clear();
    if (!m_trust.pin.isEmpty()) {
        const std::optional<QByteArray> digest = TlsTrust::pinDigest(m_trust.pin);
        if (!digest)
            return unusable(tr("The pin %1 is no certificate fingerprint: give SHA256: and the 64 "
                               "hex digits of the certificate's SHA-256.")
                                .arg(m_trust.pin));
        m_pin = *digest;
        // Exactly that certificate and nothing else: no authority at all.
        configuration.setCaCertificates({});
    } else if (!m_trust.caFile.isEmpty()) {
        QString why;
        const std::optional<QByteArray> bytes = readFile(m_trust.caFile, &why);
        if (!bytes)
            return unusable(tr("The CA file %1 cannot be read: %2").arg(m_trust.caFile, why));
        const QList<QSslCertificate> authorities = certificatesIn(*bytes);
        if (authorities.isEmpty())
            return unusable(tr("The CA file %1 holds no certificate.").arg(m_trust.caFile));
        // Only these: the system's authorities are not asked.
        configuration.setCaCertificates(authorities);
    }
    return readClientCertificate(configuration);
}

ChannelFailure TlsChannel::readClientCertificate(QSslConfiguration& configuration) const
{
    const auto unusable = [](const QString& text) {
        return ChannelFailure::of(Kind::TlsFileUnusable, ChannelFailure::kTlsFileUnusable, text);
    };
    const QString& certFile = m_trust.certFile;
    const QString& keyFile = m_trust.keyFile;
    if (certFile.isEmpty() && keyFile.isEmpty())
        return {};
    if (keyFile.isEmpty())
        return unusable(tr("The certificate file %1 is given without its key file.").arg(certFile));
    if (certFile.isEmpty())
        return unusable(tr("The key file %1 is given without its certificate file.").arg(keyFile));
    QString why;
    const std::optional<QByteArray> certBytes = readFile(certFile, &why);
    if (!certBytes)
        return unusable(tr("The certificate file %1 cannot be read: %2").arg(certFile, why));
    const QList<QSslCertificate> certificates = certificatesIn(*certBytes);
    if (certificates.isEmpty())
        return unusable(tr("The certificate file %1 holds no certificate.").arg(certFile));
    const std::optional<QByteArray> keyBytes = readFile(keyFile, &why);
    if (!keyBytes)
        return unusable(tr("The key file %1 cannot be read: %2").arg(keyFile, why));
    if (isEncryptedKey(*keyBytes))
        return ChannelFailure::of(
            Kind::TlsKeyEncrypted, ChannelFailure::kTlsKeyEncrypted,
            tr("The key file %1 is protected by a passphrase, which this program cannot ask for.")
                .arg(keyFile));
    const QSslKey key = keyIn(*keyBytes);
    if (key.isNull())
        return unusable(tr("The key file %1 holds no private key this program can read (RSA, EC "
                           "or DSA, in PEM or DER).")
                            .arg(keyFile));
    configuration.setLocalCertificate(certificates.first());
    // A chain's intermediate authorities go with it.
    configuration.setLocalCertificateChain(certificates);
    configuration.setPrivateKey(key);
    return {};
}

void TlsChannel::onConnected()
{
    // Not open yet: the handshake comes first, and encrypted() ends it.
}

void TlsChannel::onSslErrors(const QList<QSslError>& errors)
{
    const QSslCertificate certificate = ssl().peerCertificate();
    if (!m_pin.isEmpty() && certificate.digest(QCryptographicHash::Sha256) == m_pin) {
        ssl().ignoreSslErrors();
        return;
    }
    // Not ignored: the socket ends the handshake and reports it, in these words.
    m_refusal = serverRefusal(certificate, errors);
}

ChannelFailure TlsChannel::serverRefusal(const QSslCertificate& certificate,
                                         const QList<QSslError>& errors) const
{
    QStringList reasons;
    bool expired = false;
    bool misnamed = false;
    bool untrusted = false;
    for (const QSslError& error : errors) {
        if (!reasons.contains(error.errorString()))
            reasons.append(error.errorString());
        if (isExpiry(error.error()))
            expired = true;
        else if (error.error() == QSslError::HostNameMismatch)
            misnamed = true;
        else
            untrusted = true;
    }
    const QString why = reasons.join(QStringLiteral("; "));
    const QString subject = subjectText(certificate);
    ChannelFailure failure;
    // Whom a certificate names or how long it holds means nothing before its signer is trusted.
    if (!m_pin.isEmpty()) {
        failure = ChannelFailure::of(
            Kind::TlsServerUntrusted, ChannelFailure::kTlsServerUntrusted,
            tr("The device server at %1 is not trusted: its certificate \"%2\" (%3) is not the "
               "one pinned (%4).")
                .arg(endpoint(), subject, fingerprint(certificate), TlsTrust::pinText(m_pin)));
    } else if (untrusted || (!expired && !misnamed)) {
        failure = ChannelFailure::of(
            Kind::TlsServerUntrusted, ChannelFailure::kTlsServerUntrusted,
            tr("The device server at %1 is not trusted: its certificate \"%2\" (%3) is signed by "
               "no authority trusted here (%4).")
                .arg(endpoint(), subject, fingerprint(certificate), why));
    } else if (expired) {
        failure = ChannelFailure::of(
            Kind::TlsServerExpired, ChannelFailure::kTlsServerExpired,
            tr("The device server at %1 is not trusted: its certificate \"%2\" (%3) is valid from "
               "%4 to %5, not now (%6).")
                .arg(endpoint(), subject, fingerprint(certificate),
                     certificate.effectiveDate().toString(Qt::ISODate),
                     certificate.expiryDate().toString(Qt::ISODate), why));
    } else {
        failure = ChannelFailure::of(
            Kind::TlsServerNameMismatch, ChannelFailure::kTlsServerNameMismatch,
            tr("The device server at %1 is not trusted: its certificate \"%2\" (%3) is made out "
               "to %4, not to %5 (%6).")
                .arg(endpoint(), subject, fingerprint(certificate), namesOf(certificate), host(),
                     why));
    }
    failure.pin = fingerprint(certificate);
    return failure;
}

void TlsChannel::onEncrypted()
{
    if (state() != State::Opening)
        return;
    const QSslCertificate certificate = ssl().peerCertificate();
    // A pinned certificate is the only one taken, even one that some authority would vouch for.
    if (!m_pin.isEmpty() && certificate.digest(QCryptographicHash::Sha256) != m_pin) {
        const ChannelFailure failure = serverRefusal(certificate, {});
        close();
        fail(failure);
        return;
    }
    m_identity =
        PeerIdentity{subjectText(certificate),
                     QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex())};
    setState(State::Open);
}

void TlsChannel::onAlertReceived(QSsl::AlertLevel level, QSsl::AlertType type, const QString&)
{
    const QString name = certificateAlertName(type);
    if (level != QSsl::AlertLevel::Fatal || m_heard || state() == State::Closed || name.isEmpty())
        return;
    // The socket's error follows and ends the channel; it is told in these words.
    if (m_trust.certFile.isEmpty()) {
        m_refusal =
            ChannelFailure::of(Kind::TlsCertificateAsked, ChannelFailure::kTlsCertificateAsked,
                               tr("The device server at %1 asks for a client "
                                  "certificate, and none is given (the server said: %2).")
                                   .arg(endpoint(), name));
        return;
    }
    m_refusal = ChannelFailure::of(
        Kind::TlsClientRefused, ChannelFailure::kTlsClientRefused,
        tr("The device server at %1 refused this program's certificate \"%2\" (%3; the server "
           "said: %4).")
            .arg(endpoint(), subjectText(ssl().sslConfiguration().localCertificate()),
                 fingerprint(ssl().sslConfiguration().localCertificate()), name));
}

ChannelFailure TlsChannel::failureOf(QAbstractSocket::SocketError error) const
{
    if (!m_refusal.isNone())
        return m_refusal;
    // OpenSSL found that the certificate and the key do not go together.
    if (error == QAbstractSocket::SslInvalidUserDataError && !m_trust.certFile.isEmpty())
        return ChannelFailure::of(
            Kind::TlsFileUnusable, ChannelFailure::kTlsFileUnusable,
            tr("The certificate file %1 and the key file %2 cannot be used "
               "together: %3")
                .arg(m_trust.certFile, m_trust.keyFile, socket().errorString()));
    return TcpChannel::failureOf(error);
}
