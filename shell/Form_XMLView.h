#pragma once
// "View / Edit Data": one record of a pair as the scan read it ("Original XML Data"), in its own
// XML form ("Parsed XML Data") and, for a kind with an editor frame, in that editor ("Visual
// Display"). OK writes an edited record back into the plugin it came from.
#include "Acct_Base.h"
#include <QDialog>
#include <functional>

class QTabWidget;
class QTreeWidget;
class QPushButton;

// An element shows in the trees when its trimmed text is neither empty, "0" nor the zero
// date-time, or when one of its children shows.
bool HasMeaningfulValue(const TXmlElement& element);
// Node and Data of every element that shows, below one top node for the root; all expanded.
void ShowXmlDocument(QTreeWidget* tree, const TXmlDocument& document);

class TFormXMLView : public QDialog {
    Q_OBJECT
public:
    explicit TFormXMLView(QWidget* parent = nullptr);
    ~TFormXMLView() override;

    // Fills the view with pair Index's record on Side and shows it modally; 0 when the conduit
    // has no such pair.
    int ShowItem(TConduit* conduit, int index, TConduitAccount side);
    // The filling alone; false when the conduit has no such pair.
    bool Fill(TConduit* conduit, int index, TConduitAccount side);

    // OK: an editable editor writes into the record and the record's plugin updates it. A failed
    // update is shown with the plugin's errors and the view stays open, so the edit is not lost.
    void BitBtn2Click();
    // The ellipsis button of a tree: the selected node's data in full.
    void ShowDetail(QTreeWidget* tree);

    // Runs a modal dialog (this view, the detail pop-up); QDialog::exec() when unset.
    std::function<int(QDialog&)> ExecDialog;

    TConduitItem* Item() const;
    const QString& RootName() const { return m_rootName; }
    TEditBase* EditFrame() const { return m_frame; }
    QTabWidget* Pages() const { return m_pages; }
    QWidget* VisualPage() const { return m_tsVisual; }
    QWidget* ParsedPage() const { return m_tsParsed; }
    QWidget* OriginalPage() const { return m_tsOriginal; }
    QTreeWidget* ParsedTree() const { return m_tvParsed; }
    QTreeWidget* OriginalTree() const { return m_tvOriginal; }
    QPushButton* OKButton() const { return m_ok; }
    bool PageShown(QWidget* page) const;

private:
    QTreeWidget* MakeTree(QWidget* page, const QString& name);
    void ShowPage(QWidget* page, bool shown);
    int Run(QDialog& dialog);

    TConduit* m_conduit = nullptr;
    int m_index = -1;
    TConduitAccount m_side = caSource;
    QString m_rootName;
    TEditBase* m_frame = nullptr;

    QTabWidget* m_pages;
    QWidget* m_tsVisual;
    QWidget* m_tsParsed;
    QWidget* m_tsOriginal;
    QTreeWidget* m_tvParsed;
    QTreeWidget* m_tvOriginal;
    QPushButton* m_ok;
};
