#include "Controls.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTabBar>

TPageControl::TPageControl(QWidget* parent)
    : QWidget(parent)
    , tabs_(new QTabBar(this))
    , pages_(new QStackedWidget(this))
{
    tabs_->setObjectName(QStringLiteral("PageTabs"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setFocusPolicy(Qt::StrongFocus);
    tabs_->move(kPageLeft - 2, 2);
    pages_->setGeometry(kPageLeft, kPageTop, kPageWidth, kPageHeight);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

QWidget* TPageControl::AddPage(const QString& caption, const QString& objectName)
{
    auto* page = new QWidget(pages_);
    page->setObjectName(objectName);
    pages_->addWidget(page);
    tabs_->addTab(caption);
    tabs_->adjustSize();
    return page;
}

void TPageControl::SetPageCaption(QWidget* page, const QString& caption)
{
    tabs_->setTabText(pages_->indexOf(page), caption);
    tabs_->adjustSize();
}

QString TPageControl::PageCaption(QWidget* page) const
{
    return tabs_->tabText(pages_->indexOf(page));
}

QWidget* TPageControl::ActivePage() const
{
    return pages_->currentWidget();
}

void TPageControl::SetActivePage(QWidget* page)
{
    tabs_->setCurrentIndex(pages_->indexOf(page));
}

TLabeledEdit::TLabeledEdit(QWidget* parent, const QString& caption)
    : QLineEdit(parent)
    , label_(new QLabel(caption, parent))
{
    label_->setBuddy(this);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TLabeledEdit::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    constexpr int kLabelWidth = 132;
    constexpr int kLabelHeight = 12;
    constexpr int kGap = 3;
    label_->setGeometry(left, top - kGap - kLabelHeight, kLabelWidth, kLabelHeight);
}

TStatusBar::TStatusBar(QWidget* parent)
    : QStatusBar(parent)
    , panel_(new QLabel(this))
    , progress_(new QProgressBar(this))
{
    // The system's status-bar font, not the window's.
    setFont(QApplication::font("QStatusBar"));
    setSizeGripEnabled(false);
    panel_->setObjectName(QStringLiteral("StatusPanel"));
    progress_->setObjectName(QStringLiteral("CheckProgress"));
    progress_->setTextVisible(false);
    progress_->setFixedWidth(160);
    progress_->setRange(0, 1000);
    progress_->hide();
    addWidget(panel_, 1);
    addPermanentWidget(progress_);
}
