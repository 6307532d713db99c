#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

class QSqlDriver;
class QSqlQuery;

namespace lyr {

// One row of a result, the same for both engines and for Qt's own queries:
// the readers of patients and exams do not care where the row comes from.
// Values convert as the Qt driver's values would (toInt, toString, ...).
class RowReader
{
public:
    virtual ~RowReader() = default;
    virtual bool isNull(int column) const = 0;
    virtual qint64 toInt64(int column) const = 0;
    int toInt(int column) const { return int(toInt64(column)); }
    virtual bool toBool(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual QByteArray bytes(int column) const = 0;
};

// Called for each row; false stops reading.
using RowVisitor = std::function<bool(const RowReader &)>;

// Raises the database error the way every statement of the database layer
// does: the engine's own message (or the driver's when the engine gave none),
// with any password it quotes masked.
[[noreturn]] void raiseDatabaseError(const QString &engineText, const QString &driverText);

// Reads the hot statements through the engine's C interface on the very
// connection the Qt driver opened: SQLite statements and PostgreSQL prepared
// statements are kept per SQL text; rows are read without QVariant. The
// statements run inside whatever transaction the connection is in.
class DirectStatements
{
public:
    virtual ~DirectStatements() = default;

    // Null when the driver gives no handle of a known engine.
    static std::unique_ptr<DirectStatements> attach(QSqlDriver *driver);

    // Runs the statement (placeholders "?") with the values and visits its
    // rows. False when it cannot run here now (the connection was closed or a
    // Qt query still reads from it): the caller takes Qt's way instead.
    // Raises EDatabaseError when the engine refuses it.
    virtual bool select(const QString &sql, const QVariantList &values,
                        const RowVisitor &visit) = 0;

    // Releases every kept statement (before the connection closes).
    virtual void clear() = 0;
};

// A row of a Qt query, for the way through Qt.
class QueryRowReader : public RowReader
{
public:
    explicit QueryRowReader(const QSqlQuery &query)
        : m_query(query)
    {}
    bool isNull(int column) const override;
    qint64 toInt64(int column) const override;
    bool toBool(int column) const override;
    QString text(int column) const override;
    QByteArray bytes(int column) const override;

private:
    const QSqlQuery &m_query;
};

} // namespace lyr
