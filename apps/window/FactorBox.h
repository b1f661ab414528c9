// SPDX-License-Identifier: GPL-3.0-or-later
// The factor's field: a number as the user would write it ("100", "2.5"),
// not padded to a fixed count of decimals ("100.00").
#pragma once

#include <QDoubleSpinBox>
#include <QString>

namespace sondrel {

class FactorBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

protected:
    QString textFromValue(double value) const override { return locale().toString(value, 'g', 10); }
};

} // namespace sondrel
