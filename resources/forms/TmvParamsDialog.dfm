object mvParamsDialog: TmvParamsDialog
  Width = 385
  Height = 265
  Caption = 'Edit Rowfeed Params'
  object GroupBox1: TGroupBox
    Left = 8
    Top = 12
    Width = 361
    Height = 173
    Caption = 'Define Rowfeed Parameters'
    object Label1: TLabel
      Left = 12
      Top = 24
      Width = 80
      Height = 13
      Caption = 'Parameter name:'
    end
    object ParamList: TListBox
      Left = 12
      Top = 40
      Width = 125
      Height = 117
      Sorted = True
    end
    object Label2: TLabel
      Left = 152
      Top = 44
      Width = 50
      Height = 13
      Caption = 'Data type:'
    end
    object TypeCombo: TComboBox
      Left = 208
      Top = 40
      Width = 140
      Height = 21
      Style = csDropDownList
      Items.Strings = (
        'Boolean'
        'Blob'
        'Currency'
        'Date'
        'DateTime'
        'Float'
        'Integer'
        'Memo'
        'Smallint'
        'String'
        'Time')
    end
    object Label3: TLabel
      Left = 152
      Top = 68
      Width = 30
      Height = 13
      Caption = 'Value:'
    end
    object edValue: TEdit
      Left = 208
      Top = 64
      Width = 140
      Height = 21
    end
  end
  object CheckBox1: TCheckBox
    Left = 152
    Top = 140
    Width = 97
    Height = 17
    Caption = 'Null value'
  end
  object btnOK: TButton
    Left = 80
    Top = 200
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
  object btnCancel: TButton
    Left = 164
    Top = 200
    Width = 75
    Height = 25
    Caption = 'Cancel'
    Cancel = True
    ModalResult = 2
  end
  object btnHelp: TButton
    Left = 248
    Top = 200
    Width = 75
    Height = 25
    Caption = 'Help'
  end
end
