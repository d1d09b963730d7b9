#pragma once

#include <QTableView>

// The internal-standards table: Delete clears the selected cells, Copy puts the first selected range
// on the clipboard as tab-separated lines, Paste writes tab-separated lines from the first selected
// cell on (lines past the last row and cells past the last column are dropped; a line's value is
// written last, so its units and elements leave it as pasted). With nothing
// selected no key does anything.
class QuantificationTableView : public QTableView
{
    Q_OBJECT
public:
    explicit QuantificationTableView(QWidget* parent = nullptr);

    // The paste of a text as if it came from the clipboard; how many cells were offered to the model.
    int pasteText(const QString& text);
    QString copyText() const;

    // The column of the internal-standard value.
    static constexpr int kValueColumn = 3;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
