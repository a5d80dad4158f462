/*
 * Builds the port dialog: eight radio buttons in one button group with ids 0 to 7, each with a
 * small grey label under it for the device that the port name resolves to. The device labels are
 * refreshed each time the dialog is shown. Closing the dialog by any path stores the checked id
 * plus one in SelectedPort.
 */
#include "com_select_form.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "port_names.h"
#include "prompts.h"
#include "ser_io32.h"

// Null until the dialog is created.
TComSelForm* ComSelForm = nullptr;

TComSelForm::TComSelForm(QWidget* parent) : QDialog(parent), m_group(new QButtonGroup(this)) {
  setObjectName("ComSelForm");
  setWindowTitle("Select Com Port");
  setFixedSize(267, 243);
  setModal(true);

  auto* box = new QGroupBox("Port No", this);
  box->setObjectName("RadioGroup1");
  auto* grid = new QGridLayout(box);
  grid->setVerticalSpacing(0);
  QFont small = font();
  small.setPixelSize(10);
  // Button id i stands for port i + 1.
  for (int i = 0; i < 8; ++i) {
    auto* item = new QRadioButton(QString("Com %1").arg(i + 1), box);
    item->setObjectName(QString("Com%1").arg(i + 1));
    m_group->addButton(item, i);
    m_devices[i] = new QLabel(box);
    m_devices[i]->setObjectName(QString("Device%1").arg(i + 1));
    m_devices[i]->setFont(small);
    m_devices[i]->setIndent(20);
    m_devices[i]->setForegroundRole(QPalette::PlaceholderText);
    // Two columns: Com 1 to 4 on the left, Com 5 to 8 on the right.
    const int row = (i % 4) * 2, column = i / 4;
    grid->addWidget(item, row, column);
    grid->addWidget(m_devices[i], row + 1, column);
  }
  // One button is checked from the start and the group is exclusive by default, so checkedId is 0
  // to 7 when the dialog closes.
  m_group->button(0)->setChecked(true);

  m_ok = new QPushButton("Ok", this);
  m_ok->setObjectName("Button1");
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(m_ok, 0, Qt::AlignHCenter);
}

void TComSelForm::ShowDevices() {
  for (int i = 0; i < 8; ++i) {
    const std::string device = ResolvePortDevice("COM" + std::to_string(i + 1));
    const QString shown = QString::fromStdString(ShownDevice(device));
    // The tooltip shows the full resolved name, or the shown text when the name resolved to
    // nothing.
    const QString full = device.empty() ? shown : QString::fromStdString(device);
    // The label is elided in the middle to 105 pixels.
    m_devices[i]->setText(fontMetrics().elidedText(shown, Qt::ElideMiddle, 105));
    m_devices[i]->setToolTip(full);
    m_group->button(i)->setToolTip(full);
  }
}

void TComSelForm::showEvent(QShowEvent* event) {
  // Adapters and simulator links may have come or gone since the last showing.
  ShowDevices();
  QDialog::showEvent(event);
}

void TComSelForm::done(int result) {
  // done runs for accept, reject and window close alike, so SelectedPort always reflects the
  // checked button.
  SelectedPort = m_group->checkedId() + 1;
  QDialog::done(result);
}

// Sets the bound port's number to whatever prompts.ComPort() returns.
void SelectComPort(TPrompts& prompts) { BoundPort()->SetPortNum(prompts.ComPort()); }
