#pragma once

#include <QDate>
#include <QTime>

// The local clock, read for the date and for the time of day separately.
class IRelogio {
public:
    virtual ~IRelogio() = default;
    virtual QDate dataAtual() const = 0;
    virtual QTime horaAtual() const = 0;
};

class TRelogioLocal : public IRelogio {
public:
    QDate dataAtual() const override;
    QTime horaAtual() const override;
};
