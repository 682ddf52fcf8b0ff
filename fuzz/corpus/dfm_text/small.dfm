object F: TForm
  Caption = 'a' + #13#10
  object B: TButton
    Tag = $10
    Anchors = [akLeft]
  end
end
